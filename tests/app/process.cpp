// fork and exec with the child's output in scratch files, or in pipes for a child the test acts on.
#include "tests/app/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace firmlink::test {
namespace {

// A file in the temporary folder that is gone when this goes out of scope.
class ScratchFile {
 public:
  ScratchFile() {
    // mkstemp replaces the six X's in place, so path_ then holds the name of the file it created.
    path_ = "/tmp/firmlink-process-XXXXXX";
    const int fd = ::mkstemp(path_.data());
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    ::close(fd);
  }
  ~ScratchFile() { std::remove(path_.c_str()); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const std::string& Path() const { return path_; }
  std::string Read() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream text;
    // An empty file inserts nothing and sets text's failbit; str() still returns the empty string.
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string path_;
};

// Reads what one read gives; false at the end of the output.
bool ReadSome(int fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // An error other than EINTR ends the output too, so a descriptor of -1, left by CloseOutput,
    // reads as ended.
    if (got <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(got));
    return true;
  }
}

// Blocks until the child ends: an exit with 3 gives 3, a death by signal gives -1.
int Reap(pid_t child) {
  int wstatus = 0;
  while (::waitpid(child, &wstatus, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input) {
  ScratchFile in;
  ScratchFile out;
  ScratchFile err;
  // The temporary stream is closed at the end of this statement, so the input is in the file
  // before the child opens it.
  std::ofstream(in.Path(), std::ios::binary) << input;

  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of words, so words must stay unchanged until execv has used them.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // only async-signal-safe calls between fork and exec
    const int fds[] = {::open(in.Path().c_str(), O_RDONLY),
                       ::open(out.Path().c_str(), O_WRONLY | O_TRUNC),
                       ::open(err.Path().c_str(), O_WRONLY | O_TRUNC)};
    for (int target = 0; target < 3; ++target) {
      // _exit runs no destructors, so a child that cannot start leaves the parent's scratch files
      // in place; the parent sees status 127.
      if (fds[target] < 0 || ::dup2(fds[target], target) < 0) ::_exit(127);
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ProcessResult result;
  // The files are read after the child has ended, when its output is complete. Being files, they
  // take output of a size that would fill an unread pipe and block the child.
  result.status = Reap(child);
  result.out = out.Read();
  result.err = err.Read();
  return result;
}

RunningProcess::RunningProcess(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int out[2];
  int err[2];
  // O_CLOEXEC drops the original pipe ends at exec, while the dup2 copies on 1 and 2 stay open.
  // Without it the program would hold a reading end of its own output, and CloseOutput could not
  // break the pipe.
  if (::pipe2(out, O_CLOEXEC) < 0) throw std::runtime_error("pipe failed");
  if (::pipe2(err, O_CLOEXEC) < 0) throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // only async-signal-safe calls between fork and exec
    const int fds[] = {::open("/dev/null", O_RDONLY), out[1], err[1]};
    for (int target = 0; target < 3; ++target) {
      if (fds[target] < 0 || ::dup2(fds[target], target) < 0) ::_exit(127);
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  // The parent has closed its writing ends; while it held one, reading here would never come to an
  // end.
  out_ = out[0];
  err_ = err[0];
}

RunningProcess::~RunningProcess() {
  // Finish leaves pid_ at -1, so a process already reaped is not signalled under a number the
  // system may have given away.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    Reap(pid_);
  }
  if (out_ >= 0) ::close(out_);
  if (err_ >= 0) ::close(err_);
}

bool RunningProcess::ReadUntil(const std::string& text) {
  // The search covers all output since the start, so text that an earlier call has read is found
  // again without a read.
  while (output_.find(text) == std::string::npos) {
    if (!ReadSome(out_, output_)) return false;
  }
  return true;
}

// The -1 keeps Finish and the destructor from using a descriptor number that may belong to another
// file by then.
void RunningProcess::CloseOutput() {
  ::close(std::exchange(out_, -1));
}

// Call this before Finish, which sets pid_ to -1: kill takes -1 as every process it may signal.
void RunningProcess::Signal(int number) const {
  ::kill(pid_, number);
}

bool ReadableBy(int fd, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{fd, POLLIN, 0};
    // The time left is worked out again after each interruption, so signals do not extend the
    // wait. It is held at 0 or more because poll takes a negative timeout as no limit; a deadline
    // already past still gets one look at fd.
    const int polled = ::poll(&ready, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    if (polled < 0 && errno == EINTR) continue;
    return polled != 0;
  }
}

ProcessResult RunningProcess::FinishWithin(std::chrono::milliseconds limit) {
  // One deadline serves all the reads, so a program that keeps printing is stopped as well.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool late = false;
  for (;;) {
    if (!ReadableBy(out_, deadline)) {
      late = true;
      ::kill(pid_, SIGKILL);
      break;
    }
    if (!ReadSome(out_, output_)) break;
  }
  ProcessResult result = Finish();
  result.late = late;
  // The process may have exited by itself just before the kill; a late run reports -1 even then.
  if (late) result.status = -1;
  return result;
}

ProcessResult RunningProcess::Finish() {
  ProcessResult result;
  while (out_ >= 0 && ReadSome(out_, output_)) {
  }
  // Reached once standard output has ended or been closed here; this loop lasts until the writing
  // ends of standard error are closed.
  while (ReadSome(err_, result.err)) {
  }
  result.out = std::move(output_);
  result.status = Reap(std::exchange(pid_, -1));
  return result;
}

}  // namespace firmlink::test
