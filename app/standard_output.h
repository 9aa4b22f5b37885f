// Standard output as the firmlink program writes it: every byte goes to descriptor 1 and the first
// write that fails is kept, so that the run can say at its end that what it printed was lost.
#pragma once

#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

namespace firmlink::app {

// A line-buffered stream buffer over descriptor 1. Each insertion takes its lock, as stdio's
// does, since the terminal's views print from more than one thread.
class StandardOutputBuffer final : public std::streambuf {
 public:
  // closed: descriptor 1 was closed when the program started, so every write counts as failed.
  explicit StandardOutputBuffer(bool closed);

  // 0, or the errno of the first write that failed; nothing is written after it.
  int Error();

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  bool Put(const char* text, std::size_t count);
  bool Drain();

  std::mutex mutex_;  // guards everything below
  std::string pending_;
  int error_ = 0;
};

// Put behind std::cout for the life of the program, before anything prints or opens a file: a
// standard descriptor (0, 1 or 2) that is closed is given /dev/null, so that no file the run opens
// (a device node, the report log) takes its number and receives the program's text.
class StandardOutput {
 public:
  StandardOutput();
  ~StandardOutput();
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  // The run's exit status once what it printed has been flushed. Output that was lost is told on
  // err in one line and, where the run did all it was asked (status 0), makes it 74. A reader
  // that went away (EPIPE, `| head`) chose to read no more: that is no error.
  int Finish(int status, const std::string& programName, std::ostream& err);

 private:
  StandardOutputBuffer buffer_;
  std::streambuf* previous_ = nullptr;
};

}  // namespace firmlink::app
