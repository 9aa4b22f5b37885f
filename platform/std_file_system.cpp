// The file system through the standard library and POSIX, for systems whose paths it takes as
// they are. The "*.bin" search matches names ending in ".bin" without regard to case, as Windows'
// search does.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/file_system.h"

namespace firmlink::platform {
namespace {

bool EndsWithBin(std::string_view name) {
  constexpr std::string_view kSuffix = ".bin";
  if (name.size() < kSuffix.size()) return false;
  // Only the name's side is lowered, since kSuffix is lower case already: "A.BIN" matches. The
  // cast matters because tolower is undefined for negative values, which bytes above 0x7F become
  // where char is signed.
  return std::equal(
      kSuffix.begin(), kSuffix.end(), name.end() - kSuffix.size(),
      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

}  // namespace

PathKind KindOf(const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  // Links are followed, so a dangling one is kMissing. So is a path whose status cannot be read:
  // the error is not looked at, and exists() is false for a status of unknown type none.
  if (!std::filesystem::exists(status)) return PathKind::kMissing;
  return std::filesystem::is_regular_file(status) ? PathKind::kFile : PathKind::kOther;
}

std::optional<std::uint64_t> FileSizeOf(std::FILE* file) {
  struct stat status {};
  // The sign is tested before the cast, which would turn a negative size into a huge one.
  if (fstat(fileno(file), &status) != 0 || status.st_size < 0) return std::nullopt;
  return static_cast<std::uint64_t>(status.st_size);
}

std::optional<FileIdentity> IdentityOf(int descriptor) {
  struct stat status {};
  if (fstat(descriptor, &status) != 0) return std::nullopt;
  // Both numbers are needed: an inode number is unique only within its device.
  return FileIdentity{.volume = static_cast<std::uint64_t>(status.st_dev),
                      .file = static_cast<std::uint64_t>(status.st_ino)};
}

std::optional<FileIdentity> IdentityOf(std::FILE* file) {
  return IdentityOf(fileno(file));
}

std::vector<std::string> FindBinEntries() {
  std::vector<std::string> found;
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  if (error) return found;
  // Opening the folder and each step report through error instead of throwing, so a failure midway
  // ends the search with the entries found so far. The kind of an entry is not checked: a folder
  // named "x.bin" is listed too.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (EndsWithBin(name)) found.push_back((folder / name).string());
  }
  return found;
}

}  // namespace firmlink::platform
