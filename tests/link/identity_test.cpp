// Decoding of the serial number and version text from an identity report.
#include "link/identity.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "link/protocol.h"

namespace firmlink {
namespace {

template <std::size_t N>
std::string Text(const std::array<char, N>& field) {
  // strnlen stops at the array's end, so a field without a terminator gives N characters instead
  // of a read past it.
  return std::string(field.data(), strnlen(field.data(), N));
}

// Pad bytes appended to TEXT; built by appending, as GCC 12 at -O3 takes "text" + std::string for
// an overlapping copy (-Wrestrict, a false warning).
std::string Padded(std::string text, std::size_t count) {
  return text.append(count, '\xFF');
}

TEST(IdentityTest, DecodesSerialAndVersion) {
  struct Case {
    const char* name;
    std::string serialBytes;   // report bytes 1..10
    std::string versionBytes;  // report bytes 11..18
    std::string serial;
    std::string version;
  };
  // Only pad bytes at the end of the serial number are cut. A pad in its first byte means no
  // number, even with characters after it. The version keeps its pads, and a zero ends either
  // text. In the last case \000 is a single zero byte followed by 2.03, which makes eight bytes in
  // all.
  const Case cases[] = {
      {"trailing pad cut", Padded("123", 7), "01.02.03", "123", "01.02.03"},
      {"no serial number", Padded("", 1) + "ABCDEFGHI", "01.02.03", "    NA    ", "01.02.03"},
      {"one character", Padded("A", 9), "02.00.15", "A", "02.00.15"},
      {"ten characters", "0123456789", "01.02.03", "0123456789", "01.02.03"},
      {"inner pad kept", Padded(Padded("1", 1) + "3", 7), "01.02.03", Padded("1", 1) + "3",
       "01.02.03"},
      {"zero ends serial", Padded(std::string("AB\0CD", 5), 5), "01.02.03", "AB", "01.02.03"},
      {"version pad kept", Padded("SN", 8), Padded(Padded("", 2) + ".02.", 2), "SN",
       Padded(Padded("", 2) + ".02.", 2)},
      {"zero ends version", Padded("SN", 8), std::string("01.\0002.03", 8), "SN", "01."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The loops below index exactly 10 and 8 bytes, so a row of the wrong length must stop here.
    ASSERT_EQ(c.serialBytes.size(), 10U);
    ASSERT_EQ(c.versionBytes.size(), 8U);
    ReportBuffer input;
    // Every byte outside the two fields is X, so one read from the wrong place shows in the
    // result.
    input.Fill(0, kReportBufferSize, 'X');
    input.Set(0, REPORT_ID_IDENTITY);
    for (std::size_t i = 0; i < 10; ++i)
      input.Set(1 + i, static_cast<std::uint8_t>(c.serialBytes[i]));
    for (std::size_t i = 0; i < 8; ++i)
      input.Set(11 + i, static_cast<std::uint8_t>(c.versionBytes[i]));
    std::array<char, 25> serial;
    std::array<char, 11> version;
    // With Z throughout, a missing terminator shows as extra Zs in the text compared below.
    serial.fill('Z');
    version.fill('Z');

    DecodeIdentity(input, serial, version);

    EXPECT_EQ(Text(serial), c.serial);
    EXPECT_EQ(Text(version), c.version);
  }
}

}  // namespace
}  // namespace firmlink
