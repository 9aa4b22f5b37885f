// firmlink-image's files on Windows, with the promises of the Linux tool: only a stored file is
// read, and an image is written whole under another name before it takes its own.
#include "tools/tool_files.h"

#include <windows.h>

#include <algorithm>
#include <string_view>

namespace firmlink::tools {
namespace {

[[noreturn]] void Fail(std::string_view verb, const std::string& path, const std::string& reason) {
  throw FileError(std::string(verb) + " " + path + ": " + reason);
}

// The system's sentence for the error, without the full stop and line break it ends with.
std::string ErrorText(DWORD error) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message =
      length > 0 ? std::string(text, length) : "Windows error " + std::to_string(error);
  LocalFree(text);
  while (!message.empty() && std::string_view(" .\r\n").find(message.back()) != std::string::npos)
    message.pop_back();
  return message;
}

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HANDLE Get() const { return handle_; }
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  // False when closing failed: on some file systems only the close reports a failed write.
  bool Close() {
    if (!Valid()) return true;
    const bool closed = CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

// An open regular file and its length. A folder does not open as a file; a device (a console, a
// pipe) does, and only its handle tells what it leads to.
class RegularFile {
 public:
  explicit RegularFile(const std::string& path)
      : handle_(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
    constexpr std::string_view verb = "cannot open";
    if (!handle_.Valid()) {
      const DWORD error = GetLastError();
      const DWORD attributes = GetFileAttributesA(path.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        Fail(verb, path, "a folder, not a regular file");
      }
      Fail(verb, path, ErrorText(error));
    }
    if (GetFileType(handle_.Get()) != FILE_TYPE_DISK) {
      Fail(verb, path, "a device, not a regular file");
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_.Get(), &size)) Fail(verb, path, ErrorText(GetLastError()));
    length_ = static_cast<std::uint64_t>(size.QuadPart);
  }

  HANDLE Get() const { return handle_.Get(); }
  std::uint64_t Length() const { return length_; }

 private:
  Handle handle_;
  std::uint64_t length_ = 0;
};

// Reads up to count bytes into `into`; fewer only where the file ends.
std::size_t ReadUpTo(const RegularFile& file, std::uint8_t* into, std::size_t count,
                     const std::string& path) {
  std::size_t got = 0;
  while (got < count) {
    constexpr std::size_t kMostPerCall = 1 << 24;
    DWORD chunk = 0;
    const auto asked = static_cast<DWORD>(std::min(count - got, kMostPerCall));
    if (!ReadFile(file.Get(), into + got, asked, &chunk, nullptr)) {
      Fail("cannot read", path, ErrorText(GetLastError()));
    }
    if (chunk == 0) break;
    got += chunk;
  }
  return got;
}

// 0, or the error of the write that failed.
DWORD WriteAll(const Handle& file, std::span<const std::uint8_t> bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    constexpr std::size_t kMostPerCall = 1 << 24;
    DWORD wrote = 0;
    const auto asked = static_cast<DWORD>(std::min(bytes.size() - written, kMostPerCall));
    if (!WriteFile(file.Get(), bytes.data() + written, asked, &wrote, nullptr)) {
      return GetLastError();
    }
    written += wrote;
  }
  return 0;
}

// A new file beside path, for the image to be written whole before it takes path's name.
// CREATE_NEW: no file already there is written through. INVALID_HANDLE_VALUE with the last error
// set on failure.
HANDLE CreateBeside(const std::string& path, std::string& temporary) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = path + ".firmlink-image-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(attempt);
    HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

FileStart ReadFileStart(const std::string& path, std::size_t count) {
  const RegularFile file(path);
  FileStart start;
  start.length = file.Length();
  start.bytes.resize(count);
  start.bytes.resize(ReadUpTo(file, start.bytes.data(), count, path));
  return start;
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path, std::uint64_t limit) {
  const RegularFile file(path);
  if (file.Length() > limit) {
    throw FileError(path + " holds " + std::to_string(file.Length()) + " bytes, more than the " +
                    std::to_string(limit) + " bytes allowed");
  }
  // what the file held when it was opened: bytes appended since are not read
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.Length()));
  bytes.resize(ReadUpTo(file, bytes.data(), bytes.size(), path));
  return bytes;
}

void WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      Fail("cannot create", path, "a folder, not a regular file");
    }
    // a read-only file is refused, as opening it would be, though a rename could replace it
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      Fail("cannot create", path, ErrorText(ERROR_ACCESS_DENIED));
    }
  } else if (const DWORD error = GetLastError();
             error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
    Fail("cannot create", path, ErrorText(error));
  }

  std::string temporary;
  Handle file(CreateBeside(path, temporary));
  if (!file.Valid()) Fail("cannot create", path, ErrorText(GetLastError()));
  DWORD error = WriteAll(file, bytes);
  // the image must be on the disk before its name is: a crash after the rename leaves it whole
  if (error == 0 && !FlushFileBuffers(file.Get())) error = GetLastError();
  if (!file.Close() && error == 0) error = GetLastError();
  if (error == 0 && !MoveFileExA(temporary.c_str(), path.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = GetLastError();
  }
  if (error != 0) {
    DeleteFileA(temporary.c_str());
    Fail("cannot write", path, ErrorText(error));
  }
}

}  // namespace firmlink::tools
