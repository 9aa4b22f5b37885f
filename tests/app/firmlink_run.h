// What the firmlink process tests share: the programs, the test image, and readers of what a run
// printed and wrote.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/app/process.h"
#include "tests/support/test_image.h"

namespace firmlink::test {

inline const std::string kFirmlink = FIRMLINK_BINARY;
inline const std::string kImageTool = FIRMLINK_IMAGE_BINARY;

// 20000 bytes: 19 whole blocks and a last one, so a transfer sends 20 data reports.
inline constexpr int kPayloadBytes = 20000;
inline constexpr int kDataReports = 20;

inline constexpr const char* kUpgradePrompt =
    "Do you want to upgrade the device? If yes, then press \"Upgrade\" button.";

std::vector<std::uint8_t> ReadBytes(const std::string& path);
std::vector<std::string> Lines(const std::string& text);
// The automation interface's answers among the printed lines.
std::vector<nlohmann::json> JsonLines(const std::string& out);
// Every line of standard output as JSON; a line that is not JSON fails the test.
std::vector<nlohmann::json> AllJsonLines(const std::string& out);
std::vector<std::string> Keys(const nlohmann::json& object);
std::string Sha256Hex(const std::vector<std::uint8_t>& bytes);

// Times since the start, host reports and device reports as they crossed.
struct LogLine {
  long long milliseconds = 0;
  char direction = 0;
  std::string bytes;
};

// A report log's reports; note lines are skipped, and any other line that is not a report fails
// the test.
std::vector<LogLine> ReadReportLog(const std::string& path);

class FirmlinkRun : public ::testing::Test {
 protected:
  // demo.bin in the working folder, where the automatic search finds it.
  void WriteImage(int payloadBytes = kPayloadBytes);
  // demo.bin's payload.
  std::vector<std::uint8_t> Payload();
  ProcessResult RunScript(const std::string& script, std::vector<std::string> args = {});

  WorkingFolder folder;
};

}  // namespace firmlink::test
