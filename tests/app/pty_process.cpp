// openpty, fork and exec; the terminal is read as the program writes it.
#include "tests/app/pty_process.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/app/process.h"

namespace firmlink::test {

PtyProcess::PtyProcess(const std::string& program, const std::vector<std::string>& args,
                       int columns) {
  errPath_ = "/tmp/firmlink-pty-XXXXXX";
  const int errFd = ::mkstemp(errPath_.data());
  if (errFd < 0) throw std::runtime_error("mkstemp failed");
  winsize size{};
  size.ws_row = 24;
  size.ws_col = static_cast<unsigned short>(columns);
  int slave = -1;
  // The size is set as the terminal is opened, so the program finds the right width from its first
  // look.
  if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  child_ = ::fork();
  if (child_ < 0) throw std::runtime_error("fork failed");
  // setsid comes first because a process can take a controlling terminal only as a session leader
  // without one. With it, a Ctrl-C typed on the terminal can reach the program as a signal.
  if (child_ == 0) {
    // only async-signal-safe calls between fork and exec
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    if (::dup2(slave, 0) < 0 || ::dup2(slave, 1) < 0 || ::dup2(errFd, 2) < 0) ::_exit(127);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(slave);
  ::close(errFd);
}

PtyProcess::~PtyProcess() {
  // After Wait child_ is -1, and there is nothing left to kill or reap.
  if (child_ > 0) {
    ::kill(child_, SIGKILL);
    Wait();
  }
  ::close(master_);
  std::remove(errPath_.c_str());
}

bool PtyProcess::ReadMore() {
  char buffer[4096];
  while (true) {
    const ssize_t got = ::read(master_, buffer, sizeof buffer);
    if (got > 0) {
      output_.append(buffer, static_cast<std::size_t>(got));
      return true;
    }
    // EIO: every copy of the terminal's other side is closed, so the program has ended
    if (got < 0 && errno == EINTR) continue;
    return false;
  }
}

bool PtyProcess::ReadUntil(const std::string& text) {
  while (true) {
    // seen_ marks the end of the last match. With "> a\n> " in output_, a first search for "> "
    // sets seen_ to 2, and a second finds the prompt at 4 and sets it to 6. Searching the
    // collected output also finds text that was split between two reads.
    const std::size_t found = output_.find(text, seen_);
    if (found != std::string::npos) {
      seen_ = found + text.size();
      return true;
    }
    if (!ReadMore()) return false;
  }
}

void PtyProcess::Type(const std::string& text) {
  // write may take part of the text, so done moves on by what was taken and the rest is sent next.
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(master_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("cannot type on the terminal");
    done += static_cast<std::size_t>(n);
  }
}

// The kernel sends SIGWINCH to the terminal's foreground process group when the size changes; the
// rows stay at the constructor's 24.
void PtyProcess::Resize(int columns) {
  winsize size{};
  size.ws_row = 24;
  size.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(master_, TIOCSWINSZ, &size);
}

int PtyProcess::WaitWithin(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (!ReadableBy(master_, deadline)) {
      ::kill(child_, SIGKILL);
      // Reaps the killed child and keeps its last output; the status is dropped, since -2 tells a
      // timeout from the -1 of an abnormal end.
      Wait();
      return -2;
    }
    // The output has ended before the deadline, and Wait then collects the status without a limit
    // of its own.
    if (!ReadMore()) return Wait();
  }
}

void PtyProcess::Signal(int number) const {
  ::kill(child_, number);
}

int PtyProcess::Wait() {
  // A second call returns -1, not the status the first one gave.
  if (child_ <= 0) return -1;
  // the terminal is drained, so that the program never waits to write its last lines
  while (ReadMore()) {
  }
  int wstatus = 0;
  while (::waitpid(child_, &wstatus, 0) < 0 && errno == EINTR) {
  }
  // Marks the child as reaped, so that the destructor does not signal its old number.
  child_ = -1;
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

// Reads the file anew at each call, so it holds all the errors once Wait has returned; the
// destructor removes it.
std::string PtyProcess::Errors() const {
  std::ifstream in(errPath_, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace firmlink::test
