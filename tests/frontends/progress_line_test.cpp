// The progress line fits every terminal width and gives the bar only the room the figures leave.
#include <gtest/gtest.h>

#include <string>

#include "frontends/terminal/progress_line.h"

namespace firmlink::frontends {
namespace {

// 10 of 21 reports in half a second: 20 reports, 20,160 payload bytes a second; 11 to go.
constexpr ProgressFigures kHalfway{47, 10, 21, 0.5};

struct Width {
  int columns;
  const char* line;
};

const Width kWidths[] = {
    {60, "[#############----------------]  47 %  20.2 kB/s  0:01 left"},
    {41, "[####------]  47 %  20.2 kB/s  0:01 left"},
    {40, " 47 %  20.2 kB/s  0:01 left"},  // a bar of under 10 would tell nothing
    {20, " 47 %  20.2 kB/s  0"},
    {1, ""},
    {0, ""},
};

TEST(ProgressLine, FitsTheTerminalLeavingTheLastColumnFree) {
  for (const Width& width : kWidths) {
    SCOPED_TRACE(width.columns);
    EXPECT_EQ(ProgressLine(kHalfway, width.columns), width.line);
  }
  for (int columns = 1; columns < 300; ++columns) {
    EXPECT_LT(ProgressLine(kHalfway, columns).size(), static_cast<std::size_t>(columns));
  }
}

TEST(ProgressLine, BarFillsWithThePercentage) {
  const auto bar = [](int percent) {
    const std::string line = ProgressLine({percent, 0, 0, 0}, 80);
    return line.substr(0, line.find(']') + 1);
  };
  EXPECT_EQ(bar(0).find('#'), std::string::npos);
  EXPECT_EQ(bar(100).find('-'), std::string::npos);
  EXPECT_EQ(bar(50).find_first_of('-'), bar(50).size() / 2);
}

TEST(ProgressLine, RateAndTimeLeftWaitForTheFirstReport) {
  EXPECT_EQ(ProgressLine({0, 0, 21, 0.2}, 30), "  0 %  -- kB/s  --:-- left");
  EXPECT_EQ(ProgressLine({100, 21, 21, 1.0}, 30), "100 %  21.2 kB/s  0:00 left");
}

}  // namespace
}  // namespace firmlink::frontends
