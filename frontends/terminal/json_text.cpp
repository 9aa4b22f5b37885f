// Escaping what nlohmann-json leaves raw.
#include "frontends/terminal/json_text.h"

#include <cstddef>

namespace firmlink::frontends {

std::string JsonText(const nlohmann::ordered_json& value) {
  const std::string json = value.dump();
  std::string text;
  text.reserve(json.size());
  for (std::size_t i = 0; i < json.size(); ++i) {
    const auto byte = static_cast<unsigned char>(json[i]);
    // C2 80 to C2 9F, U+0080 to U+009F, can only stand inside a string
    const bool c1 =
        byte == 0xC2 && i + 1 < json.size() && static_cast<unsigned char>(json[i + 1]) <= 0x9F;
    if (byte != 0x7F && !c1) {
      text.push_back(json[i]);
      continue;
    }
    const unsigned code = c1 ? static_cast<unsigned char>(json[++i]) : byte;
    constexpr char kHex[] = "0123456789abcdef";
    text.append("\\u00");
    text.push_back(kHex[code >> 4]);
    text.push_back(kHex[code & 0xF]);
  }
  return text;
}

}  // namespace firmlink::frontends
