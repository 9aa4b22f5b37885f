// Byte strings to UTF-8: well-formed sequences kept, other bytes taken as Latin-1; for a terminal,
// the control characters shown as escapes.
#include "platform/text_encoding.h"

#include <cstddef>
#include <cstdint>

namespace firmlink::platform {
namespace {

// Length of the well-formed UTF-8 sequence at the start of text, or 0 when there is none
// (overlong forms, surrogates and code points past U+10FFFF are not well formed).
std::size_t SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

// The code of the control character that BytesAsUtf8 makes of the first length bytes of text, or
// -1 when they make another character; length 0 stands for one stray byte, taken as Latin-1.
int ControlCode(std::string_view text, std::size_t length) {
  const auto lead = static_cast<std::uint8_t>(text[0]);
  int code = -1;
  if (length <= 1) code = lead;
  // C2 xx is U+0080 to U+00BF, whose code is xx
  if (length == 2 && lead == 0xC2) code = static_cast<std::uint8_t>(text[1]);
  const bool control = code >= 0 && (code < 0x20 || (code >= 0x7F && code <= 0x9F));
  return control ? code : -1;
}

}  // namespace

std::string BytesAsUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t length = SequenceLength(bytes);
    if (length > 0) {
      text.append(bytes.substr(0, length));
      bytes.remove_prefix(length);
      continue;
    }
    const auto code = static_cast<std::uint8_t>(bytes.front());
    text.push_back(static_cast<char>(0xC0 | (code >> 6)));
    text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    bytes.remove_prefix(1);
  }
  return text;
}

std::string PrintableText(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t length = SequenceLength(bytes);
    const std::size_t taken = length == 0 ? 1 : length;
    const int code = ControlCode(bytes, length);
    if (code >= 0) {
      constexpr char kHex[] = "0123456789abcdef";
      text.append("\\x");
      text.push_back(kHex[code >> 4]);
      text.push_back(kHex[code & 0xF]);
    } else {
      text.append(BytesAsUtf8(bytes.substr(0, taken)));
    }
    bytes.remove_prefix(taken);
  }
  return text;
}

}  // namespace firmlink::platform
