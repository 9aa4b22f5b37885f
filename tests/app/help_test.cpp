// The programs' own texts: --help fits a classic terminal and shows the options as they are typed,
// and each tool's --version tells its own version.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/app/firmlink_run.h"

namespace firmlink::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

TEST(Help, FitsEightyColumnsAndShowsEachOptionAsItIsTyped) {
  for (const std::string& program : {kFirmlink, kImageTool}) {
    SCOPED_TRACE(program);
    const ProcessResult run = RunProcess(program, {"--help"});
    ASSERT_EQ(run.status, 0);
    for (const std::string& line : Lines(run.out)) EXPECT_LE(line.size(), 80U) << line;
    // which options exclude or need others is said in words, not in CLI11's lists
    EXPECT_THAT(run.out, Not(HasSubstr("Excludes:")));
    EXPECT_THAT(run.out, Not(HasSubstr("Needs:")));
    // how a test image is made, for the simulated Norvane
    EXPECT_THAT(run.out, HasSubstr("firmlink-image --image-version 02.00.00 --random"));
  }
  EXPECT_THAT(RunProcess(kFirmlink, {"--help"}).out, HasSubstr("  --simulate[=OPTIONS] "));
}

TEST(Help, EachToolTellsItsOwnVersion) {
  const std::string firmlink = RunProcess(kFirmlink, {"--version"}).out;
  ASSERT_THAT(firmlink, StartsWith("firmlink "));
  const std::string version = firmlink.substr(9, firmlink.find('\n') - 9);
  const ProcessResult image = RunProcess(kImageTool, {"--version"});
  EXPECT_EQ(image.status, 0);
  EXPECT_EQ(image.out, "firmlink-image " + version + "\n");
}

}  // namespace
}  // namespace firmlink::test
