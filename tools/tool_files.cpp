// Reading and writing firmlink-image's files with the checks the command line's promises need: a
// path that names no regular file is refused before it is opened, and on the opened file again.
#include "tools/tool_files.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace firmlink::tools {
namespace {

[[noreturn]] void Fail(std::string_view verb, const std::string& path, const std::string& reason) {
  throw FileError(std::string(verb) + " " + path + ": " + reason);
}

std::string NotRegular(mode_t mode) {
  const char* kind = S_ISDIR(mode)    ? "a folder"
                     : S_ISFIFO(mode) ? "a FIFO"
                     : S_ISCHR(mode)  ? "a character device"
                     : S_ISBLK(mode)  ? "a block device"
                     : S_ISSOCK(mode) ? "a socket"
                                      : "something else";
  return std::string(kind) + ", not a regular file";
}

// A regular file that the kernel makes up as it is read (its length says 4096 or 0, whatever it
// holds) is no stored file: named for its file system, or null.
const char* KernelFileSystem(int fd) {
  struct statfs info {};
  if (fstatfs(fd, &info) != 0) return nullptr;
  switch (info.f_type) {
    case PROC_SUPER_MAGIC:
      return "proc";
    case SYSFS_MAGIC:
      return "sysfs";
    case DEBUGFS_MAGIC:
      return "debugfs";
    case TRACEFS_MAGIC:
      return "tracefs";
    case SECURITYFS_MAGIC:
      return "securityfs";
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
      return "cgroup";
    default:
      return nullptr;
  }
}

// An open file descriptor of a regular file and its length; closed when it goes out of scope.
class RegularFile {
 public:
  // Checks what path names before opening it: opening a FIFO waits for a writer, opening a
  // device may act on it. O_NONBLOCK keeps the open from waiting should a FIFO take the file's
  // place between the check and the open; the opened file is checked again for that.
  explicit RegularFile(const std::string& path) {
    constexpr std::string_view verb = "cannot open";
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) Fail(verb, path, std::strerror(errno));
    if (!S_ISREG(info.st_mode)) Fail(verb, path, NotRegular(info.st_mode));
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) Fail(verb, path, std::strerror(errno));
    if (fstat(fd_, &info) != 0) {
      const int error = errno;
      close(fd_);
      Fail(verb, path, std::strerror(error));
    }
    if (!S_ISREG(info.st_mode)) {
      close(fd_);
      Fail(verb, path, NotRegular(info.st_mode));
    }
    if (const char* kernel = KernelFileSystem(fd_)) {
      close(fd_);
      Fail(verb, path,
           std::string("a file of the kernel's ") + kernel +
               ", made as it is read, not a stored file");
    }
    length_ = static_cast<std::uint64_t>(info.st_size);
  }
  ~RegularFile() {
    if (fd_ >= 0) close(fd_);
  }
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  int Fd() const { return fd_; }
  std::uint64_t Length() const { return length_; }

 private:
  int fd_ = -1;
  std::uint64_t length_ = 0;
};

// Reads up to count bytes into `into`; fewer only where the file ends.
std::size_t ReadUpTo(const RegularFile& file, std::uint8_t* into, std::size_t count,
                     const std::string& path) {
  std::size_t got = 0;
  while (got < count) {
    const ssize_t chunk = read(file.Fd(), into + got, count - got);
    if (chunk == 0) break;
    if (chunk < 0) {
      if (errno == EINTR) continue;
      Fail("cannot read", path, std::strerror(errno));
    }
    got += static_cast<std::size_t>(chunk);
  }
  return got;
}

// A new file in path's folder, for the image to be written whole before it takes path's place.
// O_EXCL: no file already there, nor a link put in its stead, is written through. Its mode is any
// new file's, 0666 less the umask. -1 with errno on failure.
int CreateBeside(const std::string& path, std::string& temporary) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name =
        ".firmlink-image-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    temporary = (folder / name).string();
    const int fd =
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// 0, or the errno of the write that failed.
int WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t wrote = write(fd, bytes.data() + written, bytes.size() - written);
    if (wrote >= 0) {
      written += static_cast<std::size_t>(wrote);
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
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
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) Fail("cannot create", path, NotRegular(info.st_mode));
    // a file that cannot be written is still refused, as opening it was, though a rename could
    // replace it
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
      Fail("cannot create", path, std::strerror(errno));
    }
  } else if (errno != ENOENT) {
    Fail("cannot create", path, std::strerror(errno));
  }
  std::string temporary;
  const int fd = CreateBeside(path, temporary);
  if (fd < 0) Fail("cannot create", path, std::strerror(errno));
  int error = WriteAll(fd, bytes);
  // the image must be on the disk before its name is: a crash after the rename leaves it whole
  if (error == 0 && fsync(fd) != 0) error = errno;
  // on some file systems only close reports a failed write
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    unlink(temporary.c_str());
    Fail("cannot write", path, std::strerror(error));
  }
}

}  // namespace firmlink::tools
