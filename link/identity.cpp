// Identity report: serial number in bytes 1..10 padded with 0xFF, version text in bytes 11..18.
#include "link/identity.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace firmlink {
namespace {

constexpr std::size_t kSerialFirst = 1;
constexpr std::size_t kSerialBytes = 10;
constexpr std::size_t kVersionFirst = 11;
constexpr std::size_t kVersionBytes = 8;
constexpr std::uint8_t kPad = 0xFF;
constexpr std::string_view kNoSerial = "    NA    ";

bool IsPad(char c) {
  return static_cast<std::uint8_t>(c) == kPad;
}

}  // namespace

void DecodeIdentity(const ReportBuffer& input, std::array<char, 25>& serial,
                    std::array<char, 11>& version) {
  for (std::size_t i = 0; i < kSerialBytes; ++i) {
    serial[i] = static_cast<char>(input.Get(kSerialFirst + i));
  }
  serial[kSerialBytes] = '\0';
  // Only the first byte tells a missing serial number; later pad bytes are cut from the end only.
  if (IsPad(serial[0])) {
    std::copy(kNoSerial.begin(), kNoSerial.end(), serial.begin());
  } else {
    std::size_t last = kSerialBytes - 1;
    while (last > 0 && IsPad(serial[last])) --last;
    serial[last + 1] = '\0';
  }

  // Taken as received: a zero byte ends the text where it stands.
  for (std::size_t i = 0; i < kVersionBytes; ++i) {
    version[i] = static_cast<char>(input.Get(kVersionFirst + i));
  }
  version[kVersionBytes] = '\0';
}

}  // namespace firmlink
