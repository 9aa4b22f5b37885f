// The file system on the Windows API's narrow calls, which take the paths in the encoding the file
// dialog gives them: PathFileExistsA, the attribute queries and FindFirstFileA's "*.bin" search,
// which also finds a long name whose short name ends in ".BIN", as Windows' own search does; an
// open file is known by its volume and file index.
#include "platform/win32/windows_api.h"

#include <io.h>
#include <shlwapi.h>

#include <array>

#include "platform/file_system.h"

namespace firmlink::platform {

PathKind KindOf(const std::string& path) {
  if (!PathFileExistsA(path.c_str())) return PathKind::kMissing;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kMissing;
  constexpr DWORD kNotPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
  return (attributes & kNotPlain) != 0 ? PathKind::kOther : PathKind::kFile;
}

std::optional<std::uint64_t> FileSizeOf(std::FILE* file) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  LARGE_INTEGER size{};
  if (handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(handle, &size) || size.QuadPart < 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(size.QuadPart);
}

std::optional<FileIdentity> IdentityOf(int descriptor) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  BY_HANDLE_FILE_INFORMATION information{};
  if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &information)) {
    return std::nullopt;
  }
  return FileIdentity{
      .volume = information.dwVolumeSerialNumber,
      .file = std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow};
}

std::optional<FileIdentity> IdentityOf(std::FILE* file) {
  return IdentityOf(_fileno(file));
}

std::vector<std::string> FindBinEntries() {
  std::vector<std::string> found;
  std::array<char, MAX_PATH> folder{};
  const DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(folder.size()), folder.data());
  if (length == 0 || length >= folder.size()) return found;
  std::string prefix(folder.data(), length);
  if (prefix.back() != '\\') prefix.push_back('\\');

  WIN32_FIND_DATAA entry{};
  HANDLE search = FindFirstFileA((prefix + "*.bin").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return found;
  do {
    found.push_back(prefix + entry.cFileName);
  } while (FindNextFileA(search, &entry));
  FindClose(search);
  return found;
}

}  // namespace firmlink::platform
