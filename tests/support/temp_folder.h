// A fresh folder under the system's temporary folder for the files a test or a fuzz target writes;
// removed with everything in it at destruction. Header-only, so that the fuzz build, which builds
// no tests, can use it too.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <system_error>

namespace firmlink::test {

// Writes bytes to path, replacing what it held.
inline void WriteBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

class TempFolder {
 public:
  TempFolder() {
    // a random name that nobody holds yet: create_directory is false when it exists already
    std::random_device random;
    do {
      path_ =
          std::filesystem::temp_directory_path() / ("firmlink-test-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(path_));
  }
  ~TempFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }

  // The file name in this folder, holding bytes; returns its path.
  std::string Write(const std::string& name, std::span<const std::uint8_t> bytes) const {
    const std::filesystem::path file = path_ / name;
    WriteBytes(file, bytes);
    return file.string();
  }

 private:
  std::filesystem::path path_;
};

}  // namespace firmlink::test
