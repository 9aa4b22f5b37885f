/*
 * Makes the inputs that image tests need: repeatable bytes for a payload, a file made of a 64-byte
 * header followed by that payload, and a temporary working folder in which relative paths resolve
 * until it is destroyed.
 */
#include "tests/support/test_image.h"

#include <array>
#include <fstream>
#include <random>
#include <string>

namespace firmlink::test {

// The standard fixes the output of mt19937, so a seed gives the same bytes on every platform.
std::vector<std::uint8_t> RandomBytes(std::size_t count, std::uint32_t seed) {
  std::mt19937 engine(seed);
  std::vector<std::uint8_t> bytes(count);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(engine());
  return bytes;
}

void WriteImage(const std::filesystem::path& path, const TestImage& image) {
  std::array<std::uint8_t, 64> header{};
  for (std::size_t i = 0; i < 8; ++i) header[i] = static_cast<std::uint8_t>(0x10 + i);
  // Overwrites filler bytes 4 to 7, highest byte first: 0x00012345 becomes 00 01 23 45.
  header[4] = static_cast<std::uint8_t>(image.secondRegionOffset >> 24);
  header[5] = static_cast<std::uint8_t>(image.secondRegionOffset >> 16);
  header[6] = static_cast<std::uint8_t>(image.secondRegionOffset >> 8);
  header[7] = static_cast<std::uint8_t>(image.secondRegionOffset);
  // A longer version is cut at 8 characters; a shorter one leaves zeros.
  for (std::size_t i = 0; i < 8 && i < image.version.size(); ++i) {
    header[48 + i] = static_cast<std::uint8_t>(image.version[i]);
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(header.data()), header.size());
  out.write(reinterpret_cast<const char*>(image.payload.data()),
            static_cast<std::streamsize>(image.payload.size()));
}

WorkingFolder::WorkingFolder() : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(folder_.Path());
}

WorkingFolder::~WorkingFolder() {
  // out of the folder before it goes, as members go after this body
  std::error_code error;
  // The error_code overload reports failure without throwing, which a destructor must not do.
  std::filesystem::current_path(previous_, error);
}

}  // namespace firmlink::test
