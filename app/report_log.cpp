#include "app/report_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace firmlink::app {
namespace {

constexpr const char* kNotAFile = "not a regular file or a character device";

bool CanHoldLog(const struct stat& target) {
  return S_ISREG(target.st_mode) || S_ISCHR(target.st_mode);
}

bool SameFile(const struct stat& log, const std::optional<std::string>& imagePath) {
  struct stat image {};
  return imagePath && ::stat(imagePath->c_str(), &image) == 0 && image.st_dev == log.st_dev &&
         image.st_ino == log.st_ino;
}

}  // namespace

std::string ReportLine(std::chrono::milliseconds since, bool hostToDevice,
                       std::span<const std::uint8_t> report) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string line = std::to_string(since.count());
  line.reserve(line.size() + 2 + 3 * report.size() + 1);
  line += hostToDevice ? " >" : " <";
  for (std::uint8_t byte : report) {
    line.push_back(' ');
    line.push_back(kDigits[byte >> 4]);
    line.push_back(kDigits[byte & 0x0F]);
  }
  return line;
}

std::unique_ptr<ReportLog> ReportLog::Open(const std::string& path,
                                           const std::optional<std::string>& imagePath,
                                           FailureListener onFailure, std::string& why) {
  struct stat target {};
  if (::stat(path.c_str(), &target) == 0 && !CanHoldLog(target)) {
    why = kNotAFile;
    return nullptr;
  }
  // non-blocking, so that a FIFO put there meanwhile is refused below instead of waited on
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) {
    why = std::strerror(errno);
    return nullptr;
  }
  if (::fstat(fd, &target) != 0) {
    why = std::strerror(errno);
  } else if (!CanHoldLog(target)) {
    why = kNotAFile;
  } else if (SameFile(target, imagePath)) {
    why = "it is the image file";
  } else if (::fcntl(fd, F_SETFL, O_WRONLY | O_APPEND) != 0) {
    why = std::strerror(errno);
  } else {
    return std::unique_ptr<ReportLog>(new ReportLog(fd, std::move(onFailure)));
  }
  ::close(fd);
  return nullptr;
}

ReportLog::ReportLog(int fd, FailureListener onFailure)
    : fd_(fd), start_(std::chrono::steady_clock::now()), onFailure_(std::move(onFailure)) {}

ReportLog::~ReportLog() {
  ::close(fd_);
}

void ReportLog::Note(const std::string& text) {
  if (sender_.load() == std::this_thread::get_id()) {
    heldNotes_.push_back(text);
    return;
  }
  const std::lock_guard lock(writing_);
  WriteNote(text);
}

// The rest under the lock, so that the times in the file never fall.
void ReportLog::WriteLine(bool hostToDevice, std::span<const std::uint8_t> report) {
  Put(ReportLine(Since(), hostToDevice, report));
}

void ReportLog::WriteHeldNotes() {
  for (const std::string& note : heldNotes_) WriteNote(note);
  heldNotes_.clear();
}

void ReportLog::WriteNote(const std::string& text) {
  std::string line = std::to_string(Since().count()) + " # " + text;
  std::replace_if(
      line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  Put(line);
}

std::chrono::milliseconds ReportLog::Since() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start_);
}

void ReportLog::Put(const std::string& text) {
  if (failed_.load()) return;  // told once; the run goes on without its log
  const std::string line = text + '\n';
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(fd_, line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : ENOSPC;
      failed_.store(true);
      if (onFailure_) onFailure_(error);
      return;
    }
    written += static_cast<std::size_t>(n);
  }
}

}  // namespace firmlink::app
