#include "app/report_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace firmlink::app {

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

std::variant<std::unique_ptr<ReportLog>, platform::Refusal> ReportLog::Open(Options options) {
  std::variant<LogTarget, platform::Refusal> opened = OpenLogTarget(options.path, options.inputs);
  if (auto* refusal = std::get_if<platform::Refusal>(&opened)) return std::move(*refusal);
  const LogTarget& target = std::get<LogTarget>(opened);
  std::unique_ptr<ReportLog> log(new ReportLog(target, std::move(options.onStop)));
  log->Start(target.readable, options.runNote);
  // only a regular file can be read back as an input
  if (log->regular_) {
    log->output_.emplace(log->fd_, [raw = log.get()] { raw->StopAsInput(); });
  }
  return log;
}

ReportLog::ReportLog(const LogTarget& target, StopListener onStop)
    : fd_(target.descriptor),
      regular_(target.regular),
      start_(std::chrono::steady_clock::now()),
      onStop_(std::move(onStop)) {}

ReportLog::~ReportLog() {
  output_.reset();
  ::close(fd_);
}

void ReportLog::Start(bool readable, const std::string& runNote) {
  const std::lock_guard lock(writing_);
  struct stat opened {};
  if (regular_ && ::fstat(fd_, &opened) == 0 && opened.st_size > 0) {
    openedLength_ = static_cast<std::uint64_t>(opened.st_size);
    // a run that was cut off (a full disk, a killed process) may have left its last line unended;
    // where that cannot be read, an empty line is written, which a replay skips
    char last = 0;
    if (!readable || ::pread(fd_, &last, 1, opened.st_size - 1) != 1 || last != '\n') Put("");
  }
  WriteNote(runNote);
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
  if (stopped_.load() != LogStop::kNone) return;
  const std::string line = text + '\n';
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(fd_, line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : ENOSPC;
      // a line is there whole or not at all: a torn one would end the log for a replay
      const std::uint64_t lineStart = openedLength_ + appended_;
      if (written > 0) CutBackTo(lineStart, lineStart + written);
      return Stop(LogStop::kWriteError, error);
    }
    written += static_cast<std::size_t>(n);
  }
  appended_ += line.size();
}

bool ReportLog::CutBackTo(std::uint64_t size, std::uint64_t end) {
  struct stat now {};
  return regular_ && ::fstat(fd_, &now) == 0 && static_cast<std::uint64_t>(now.st_size) == end &&
         ::ftruncate(fd_, static_cast<off_t>(size)) == 0;
}

void ReportLog::Stop(LogStop stop, int error) {
  stopped_.store(stop);
  if (onStop_) onStop_(stop, error);
}

// Also after a write error: the input is left as it was before the run, whatever stopped the log.
void ReportLog::StopAsInput() {
  const std::lock_guard lock(writing_);
  CutBackTo(openedLength_, openedLength_ + appended_);
  Stop(LogStop::kReadAsInput, 0);
}

}  // namespace firmlink::app
