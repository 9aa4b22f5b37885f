// A device another run holds: it is neither identified nor checked nor flashed, the run says which
// run holds it, and batch runs end with their own status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/firmlink_run.h"

namespace firmlink::test {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

TEST_F(FirmlinkRun, ADeviceAnotherRunHoldsIsLeftAloneAndTheRunSaysWhoHoldsIt) {
  WriteImage();
  const std::string held = "--simulate=latency=none,held-by=4242";
  const std::string said = " (serial NV00000001) is being upgraded by another run (process 4242)";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string script;
    int status;
    const char* out;
  };
  const Case cases[] = {
      {"upgrade", {held, "--image", "demo.bin", "--upgrade"}, "", 75, "Device Status: "},
      {"check only",
       {held, "--image", "demo.bin", "--check-only"},
       "",
       75,
       "Upgrade Enabled: no\n"},
      // the device is shown, and the dialog goes on
      {"script", {held, "--script", "-"}, "state\n", 0, "Device Status: Norvane is connected\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--report-log", "reports.log"});
    const ProcessResult run = RunProcess(kFirmlink, args, c.script);
    EXPECT_EQ(run.status, c.status) << run.err;
    // one line, and no word of a device that is not in upgrade mode
    EXPECT_THAT(run.err, testing::StartsWith("firmlink: sim#"));
    EXPECT_THAT(run.err, EndsWith(said + "\n"));
    EXPECT_EQ(Lines(run.err).size(), 1U) << run.err;
    EXPECT_THAT(run.out, HasSubstr("Message: Device is being upgraded by another run of Firmlink. "
                                   "Wait for it to end.\n"));
    EXPECT_THAT(run.out, HasSubstr(c.out));
    const std::vector<std::uint8_t> log = ReadBytes("reports.log");
    EXPECT_THAT(std::string(log.begin(), log.end()), Not(HasSubstr(" > ")));
  }

  const ProcessResult listed = RunProcess(kFirmlink, {"--list", held});
  EXPECT_EQ(listed.status, 4) << listed.err;
  EXPECT_THAT(listed.out, HasSubstr(said));
}

}  // namespace
}  // namespace firmlink::test
