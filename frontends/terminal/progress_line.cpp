/*
 * Formats the percentage, rate and time left first, then draws the bar in the columns they leave.
 * With 80 columns and 27 characters of figures the bar gets 79 - 27 - 3 = 49 cells, 24 of them
 * filled at 50 %. Nothing is kept between calls, so each line depends on its arguments alone.
 */
#include "frontends/terminal/progress_line.h"

#include <algorithm>
#include <cstdio>

#include "image/image_file.h"

namespace firmlink::frontends {
namespace {

// Narrower than this, a bar tells nothing the percentage does not.
constexpr int kNarrowestBar = 10;

// Rounds before splitting, so 59.6 seconds give "1:00" and never "0:60".
std::string Duration(double seconds) {
  const auto whole = static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

std::string Figures(const ProgressFigures& figures) {
  std::string rate = "-- kB/s";
  std::string left = "--:--";
  // Both divisors must be above zero; until the first report is taken, the placeholders stay.
  if (figures.seconds > 0 && figures.reportsSent > 0) {
    const double reportsPerSecond = figures.reportsSent / figures.seconds;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f kB/s", reportsPerSecond * IMAGE_BLOCK_SIZE / 1000.0);
    rate = text;
    left = Duration(std::max(figures.reportsTotal - figures.reportsSent, 0) / reportsPerSecond);
  }
  char text[96];
  std::snprintf(text, sizeof text, "%3d %%  %s  %s left", figures.percent, rate.c_str(),
                left.c_str());
  return text;
}

}  // namespace

std::string ProgressLine(const ProgressFigures& figures, int columns) {
  const auto room = static_cast<std::size_t>(std::max(columns - 1, 0));
  std::string text = Figures(figures);
  if (text.size() > room) return text.substr(0, room);
  const int barWidth = static_cast<int>(room - text.size()) - 3;  // "[", "] "
  if (barWidth < kNarrowestBar) return text;
  const int filled = std::clamp(figures.percent, 0, 100) * barWidth / 100;
  std::string line = "[";
  line.append(static_cast<std::size_t>(filled), '#');
  line.append(static_cast<std::size_t>(barWidth - filled), '-');
  return line + "] " + text;
}

}  // namespace firmlink::frontends
