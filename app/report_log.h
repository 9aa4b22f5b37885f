// --report-log: one line per report exchanged with a device, real or simulated: the milliseconds
// since the log was opened at the start of the run, ">" host to device or "<" device to host, then
// the report's bytes in lower-case hex, all separated by single blanks. A note line has "#" and a
// text in place of the direction and the bytes; each run's lines start with one that tells the
// run.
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
#include <variant>
#include <vector>

#include "app/log_target.h"
#include "platform/run_output_file.h"

namespace firmlink::app {

std::string ReportLine(std::chrono::milliseconds since, bool hostToDevice,
                       std::span<const std::uint8_t> report);

// Why a log stopped before the run's end; the run goes on without it.
enum class LogStop : std::uint8_t {
  kNone,
  kWriteError,   // a write failed; a line it could not write whole was taken back
  kReadAsInput,  // the run opened the log as an input (an image); its lines were taken back
};

class ReportLog {
 public:
  // Told once, on the thread that stopped the log; error is the failed write's error number.
  using StopListener = std::function<void(LogStop stop, int error)>;

  struct Options {
    std::string path;
    // The files the command line names for the run to read; the log may be none of them.
    std::vector<RunInput> inputs;
    // The text of the note line that starts the run's lines.
    std::string runNote;
    StopListener onStop;
  };

  // Appends to options.path, ending first a last line left unended there, or says why the target
  // cannot take a log (see OpenLogTarget). While it lives, an input the run opens that is the log
  // is refused by its reader, and the log takes back this run's lines.
  static std::variant<std::unique_ptr<ReportLog>, platform::Refusal> Open(Options options);
  ~ReportLog();
  ReportLog(const ReportLog&) = delete;
  ReportLog& operator=(const ReportLog&) = delete;

  // Any thread; each line is written whole and at once, or not at all, so an interrupted run
  // leaves every report it exchanged and no part of another.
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
  LogStop Stopped() const { return stopped_.load(); }

 private:
  ReportLog(const LogTarget& target, StopListener onStop);
  void Start(bool readable, const std::string& runNote);
  void WriteLine(bool hostToDevice, std::span<const std::uint8_t> report);
  void WriteHeldNotes();
  void WriteNote(const std::string& text);
  void Put(const std::string& line);
  // Cuts a regular file back to `size` when it ends at `end`, where this run's writes end, so that
  // what it wrote is taken back and nothing another writer added since is lost. Whether it did.
  bool CutBackTo(std::uint64_t size, std::uint64_t end);
  void Stop(LogStop stop, int error);
  void StopAsInput();
  std::chrono::milliseconds Since() const;

  const int fd_;
  const bool regular_;
  const std::chrono::steady_clock::time_point start_;
  StopListener onStop_;
  std::mutex writing_;
  std::atomic<LogStop> stopped_{LogStop::kNone};
  // A regular file's length when opened, and the bytes of the whole lines written since.
  std::uint64_t openedLength_ = 0;
  std::uint64_t appended_ = 0;
  // The thread inside WriteSent's send(), and the notes it made there (it holds writing_).
  std::atomic<std::thread::id> sender_{};
  std::vector<std::string> heldNotes_;
  // Declared last: registered once the log can take back its lines, and gone before they are.
  std::optional<platform::RunOutputFile> output_;
};

}  // namespace firmlink::app
