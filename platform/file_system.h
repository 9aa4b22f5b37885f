// The file system as image selection sees it: the "*.bin" search of the working folder, what a
// path names and which file an open one is. Paths are in the system's narrow encoding, as the file
// dialog and the path field give them. One implementation per system, chosen when linking.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace firmlink::platform {

enum class PathKind : std::uint8_t { kMissing, kFile, kOther };

// Which file is open, whatever name it was opened by: its device and inode, or on Windows its
// volume's serial number and its file index.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};

// kOther: it exists but is no plain file (a folder, a fifo, a device).
PathKind KindOf(const std::string& path);
// The size of the file behind an open stream, whatever its path names now; nullopt when it
// cannot be had.
std::optional<std::uint64_t> FileSizeOf(std::FILE* file);
// The identity of the file open on a C runtime descriptor or a stream; nullopt when it cannot be
// had.
std::optional<FileIdentity> IdentityOf(int descriptor);
std::optional<FileIdentity> IdentityOf(std::FILE* file);
// Full paths of the working folder's entries that the system's "*.bin" search finds, in its
// order, folders included; empty when the folder cannot be read.
std::vector<std::string> FindBinEntries();

}  // namespace firmlink::platform
