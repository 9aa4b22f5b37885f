/*
 * Converts a path to display text and back. Escaping runs before the breaks go in, so the only raw
 * CR or LF bytes are inserted ones and the way back can drop them all.
 */
#include "image/path_display.h"

#include <array>
#include <cstddef>

namespace firmlink {

std::string FormatPathForDisplay(const std::string& path) {
  static constexpr std::array<std::size_t, 4> kBreaks = {90, 180, 270, 360};
  std::string text;
  text.reserve(path.size());
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      constexpr char kHex[] = "0123456789abcdef";
      text += "\\x";
      text.push_back(kHex[byte >> 4]);
      text.push_back(kHex[byte & 0xF]);
    } else {
      text.push_back(c);
    }
  }
  // A 200-character text grows to 202, then 204, and stays below 270: two breaks.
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
