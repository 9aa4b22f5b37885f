// An image whose file name holds a line break: the path field shows the break escaped, never as
// one of the wraps it inserts itself, and the upgrade, its byte counts and Enter all take the
// file of that name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/app/firmlink_run.h"

namespace firmlink::test {
namespace {

using nlohmann::json;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kName = "a\nb.bin";
const std::vector<std::uint8_t> kPayload = RandomBytes(30000, 7);

class LineBreakInName : public FirmlinkRun {
 protected:
  void SetUp() override { test::WriteImage(kName, {.version = "03.00.00", .payload = kPayload}); }
};

// ab.bin is the name with its line break dropped: a program that drops it shows, counts or sends
// that file, whose version and length differ.
TEST_F(LineBreakInName, BatchRunShowsTheNameEscapedAndCountsTheFileItSends) {
  test::WriteImage("ab.bin", {.version = "04.00.00", .payload = RandomBytes(5000, 8)});
  const std::vector<std::string> args = {"--simulate=latency=none", "--image", kName, "--upgrade"};

  std::vector<std::string> text = args;
  text.insert(text.begin(), "--headless");
  const ProcessResult shown = RunProcess(kFirmlink, text);
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_THAT(shown.out, HasSubstr("/a\\x0ab.bin\n"));
  EXPECT_THAT(shown.out, Not(HasSubstr("/ab.bin")));
  EXPECT_THAT(shown.out, HasSubstr("from version \"01.00.00\" to \"03.00.00\"."));

  std::vector<std::string> counted = args;
  counted.insert(counted.begin(), "--json");
  const ProcessResult run = RunProcess(kFirmlink, counted);
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<json> progress;
  std::vector<std::string> paths;
  for (const json& object : AllJsonLines(run.out)) {
    if (object["event"] == "progress") progress.push_back(object);
    if (object["event"] == "field" && object["name"] == "PathEdit") paths.push_back(object["text"]);
  }
  ASSERT_FALSE(progress.empty()) << run.out;
  for (const json& step : progress) EXPECT_EQ(step["bytes_total"], kPayload.size());
  EXPECT_EQ(progress.back()["bytes_sent"], kPayload.size());
  ASSERT_FALSE(paths.empty()) << run.out;
  EXPECT_THAT(paths.back(), EndsWith("/a\\x0ab.bin"));
}

// The automatic search chooses the file; after the first upgrade the focus is on the last-status
// field, where Enter reads the path field and upgrades again.
TEST_F(LineBreakInName, EnterSendsTheFileTheFieldShows) {
  const ProcessResult run = RunScript("attach\nclick Upgrade\nstate\nenter\nstate\nsim\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<json> answers = JsonLines(run.out);
  ASSERT_EQ(answers.size(), 3U) << run.out;
  EXPECT_EQ(answers[0]["focus"], "LastStatusEdit");
  EXPECT_EQ(answers[1]["controls"]["MessageEdit"]["text"], "Device upgrade has been completed.");
  const json& device = answers[2]["devices"][0];
  EXPECT_EQ(device["completed"], 2);
  EXPECT_EQ(device["flash_sha256"], Sha256Hex(kPayload));
}

}  // namespace
}  // namespace firmlink::test
