// Builds image files and working folders for tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace firmlink::test {

struct TestImage {
  std::string version = "02.00.00";
  std::uint32_t secondRegionOffset = 0;
  std::vector<std::uint8_t> payload;
};

// Pseudo-random bytes from a seed.
std::vector<std::uint8_t> RandomBytes(std::size_t count, std::uint32_t seed);

// Writes the 64-byte header and the payload to path.
void WriteImage(const std::filesystem::path& path, const TestImage& image);

// A fresh temporary folder that becomes the working folder; both are undone at destruction.
class WorkingFolder {
 public:
  WorkingFolder();
  ~WorkingFolder();
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

  const std::filesystem::path& Path() const { return folder_.Path(); }

 private:
  std::filesystem::path previous_;
  TempFolder folder_;
};

}  // namespace firmlink::test
