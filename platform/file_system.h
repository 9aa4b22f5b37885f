// The file system as image selection sees it: the "*.bin" search of the working folder and what a
// path names. Paths are in the system's narrow encoding, as the file dialog and the path field
// give them. One implementation per system, chosen when linking.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace firmlink::platform {

enum class PathKind : std::uint8_t { kMissing, kFile, kOther };

// kOther: it exists but is no plain file (a folder, a fifo, a device).
PathKind KindOf(const std::string& path);
// nullopt when the size cannot be had.
std::optional<std::uint64_t> FileSize(const std::string& path);
// Full paths of the working folder's entries that the system's "*.bin" search finds, in its
// order, folders included; empty when the folder cannot be read.
std::vector<std::string> FindBinEntries();

}  // namespace firmlink::platform
