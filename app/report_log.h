// --report-log: one line per report exchanged with a device, real or simulated: the milliseconds
// since the log was opened at the start of the run, ">" host to device or "<" device to host, then
// the report's bytes in lower-case hex, all separated by single blanks. A note line has "#" and a
// text in place of the direction and the bytes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace firmlink::app {

std::string ReportLine(std::chrono::milliseconds since, bool hostToDevice,
                       std::span<const std::uint8_t> report);

class ReportLog {
 public:
  // Told the error number of the first write that fails, on the thread that wrote.
  using FailureListener = std::function<void(int error)>;

  // Appends to path. Null, with the reason in `why`, when the target cannot take a log: it cannot
  // be opened, is neither a regular file nor a character device (a FIFO without a reader would
  // stall the run, a folder takes no lines), or is the image file the run flashes.
  static std::unique_ptr<ReportLog> Open(const std::string& path,
                                         const std::optional<std::string>& imagePath,
                                         FailureListener onFailure, std::string& why);
  ~ReportLog();
  ReportLog(const ReportLog&) = delete;
  ReportLog& operator=(const ReportLog&) = delete;

  // Any thread; each line is written whole and at once, so an interrupted run leaves every
  // report it exchanged.
  void Write(bool hostToDevice, std::span<const std::uint8_t> report) {
    const std::lock_guard lock(writing_);
    WriteLine(hostToDevice, report);
  }
  // Runs send() and logs the host's report when it returns true. No report read meanwhile is
  // logged before it, even when the device answers before send() has returned.
  template <typename Send>
  bool WriteSent(std::span<const std::uint8_t> report, Send send) {
    const std::lock_guard lock(writing_);
    sender_.store(std::this_thread::get_id());
    const bool sent = send();
    sender_.store({});
    if (sent) WriteLine(true, report);
    WriteHeldNotes();
    return sent;
  }
  // Any thread: a note line, its line breaks made blanks. A note that send() makes on its own
  // thread in WriteSent is about that report, so it follows the report's line.
  void Note(const std::string& text);
  bool Failed() const { return failed_.load(); }

 private:
  ReportLog(int fd, FailureListener onFailure);
  void WriteLine(bool hostToDevice, std::span<const std::uint8_t> report);
  void WriteHeldNotes();
  void WriteNote(const std::string& text);
  void Put(const std::string& line);
  std::chrono::milliseconds Since() const;

  const int fd_;
  const std::chrono::steady_clock::time_point start_;
  FailureListener onFailure_;
  std::mutex writing_;
  std::atomic<bool> failed_{false};
  // The thread inside WriteSent's send(), and the notes it made there (it holds writing_).
  std::atomic<std::thread::id> sender_{};
  std::vector<std::string> heldNotes_;
};

}  // namespace firmlink::app
