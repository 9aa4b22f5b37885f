// The files firmlink-image reads and writes: regular files only, since opening a FIFO blocks and a
// device never ends, and never more of a file than the tool needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace firmlink::tools {

// Why a file cannot be used, naming it: "cannot open PATH: a folder, not a regular file".
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct FileStart {
  std::vector<std::uint8_t> bytes;  // the first bytes, fewer than asked for in a shorter file
  std::uint64_t length = 0;         // the whole file's length
};

// The first `count` bytes of the regular file at path, and its length. Throws FileError.
FileStart ReadFileStart(const std::string& path, std::size_t count);

// The whole regular file at path, which may hold at most `limit` bytes. Throws FileError.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path, std::uint64_t limit);

// Writes bytes to path, which must name a regular file or nothing yet. They go to a new file in
// the same folder, which then takes path's name: a failed write leaves path as it was and no
// cut-off image anywhere, and a symbolic link at path is replaced, not written through, so that
// the file it led to keeps its bytes, as other hard links to the old file do. Throws FileError.
void WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace firmlink::tools
