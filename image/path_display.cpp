#include "image/path_display.h"

#include <array>
#include <cstddef>

namespace firmlink {

std::string FormatPathForDisplay(const std::string& path) {
  static constexpr std::array<std::size_t, 4> kBreaks = {90, 180, 270, 360};
  std::string text = path;
  for (std::size_t at : kBreaks) {
    if (text.size() > at) text.insert(at, "\r\n");
  }
  return text;
}

std::string PathFromDisplay(const std::string& shown) {
  std::string path;
  path.reserve(shown.size());
  for (char c : shown) {
    if (c != '\r' && c != '\n') path.push_back(c);
  }
  return path;
}

}  // namespace firmlink
