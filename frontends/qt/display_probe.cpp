// The display probe: fork, start Qt's platform in the child, read what it said.
#include "frontends/qt/display_probe.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace firmlink::frontends {
namespace {

// The message returned after a timeout spells this limit out, so the two must change together.
constexpr std::chrono::seconds kPatience{5};

// The first line that says something; Qt's closing advice to reinstall says nothing here.
std::string FirstLine(const std::string& said) {
  std::size_t start = 0;
  while (start < said.size()) {
    const std::size_t end = std::min(said.find('\n', start), said.size());
    std::string line = said.substr(start, end - start);
    // Only lines starting with "qt." lose their prefix: "qt.qpa.xcb: could not connect to display
    // :55" becomes "could not connect to display :55", whose last colon has no space after it and
    // so is never taken for the separator.
    if (const std::size_t colon = line.find(": ");
        line.rfind("qt.", 0) == 0 && colon != line.npos) {
      line.erase(0, colon + 2);  // the logging category
    }
    if (!line.empty()) return line;
    start = end + 1;
  }
  return "the window system did not start";
}

}  // namespace

std::optional<std::string> WhyNoWindowOpens(const char* programPath) {
  int said[2];
  if (::pipe(said) != 0) return std::string("cannot ask the display: ") + std::strerror(errno);
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(said[0]);
    ::close(said[1]);
    return std::string("cannot ask the display: ") + std::strerror(errno);
  }
  // Exit status 0 is the child's only sign of success. It leaves through _exit so that exit
  // handlers and stream buffers copied from the parent do not run a second time.
  if (child == 0) {
    ::dup2(said[1], STDERR_FILENO);
    ::close(said[0]);
    ::close(said[1]);
    int argc = 1;
    char* argv[] = {const_cast<char*>(programPath), nullptr};
    // ends the child with an abort when no platform plugin can be initialised
    const QGuiApplication application(argc, argv);
    ::_exit(0);
  }
  ::close(said[1]);
  std::string text;
  // One deadline covers the whole wait, so a poll restarted after a signal gets only the time that
  // is left.
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  bool late = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{said[0], POLLIN, 0};
    // The clamp to 0 matters because poll takes a negative timeout as waiting without end.
    const int polled = ::poll(&ready, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    if (polled < 0 && errno == EINTR) continue;
    if (polled == 0) {
      late = true;
      ::kill(child, SIGKILL);
      break;
    }
    char buffer[512];
    const ssize_t got = ::read(said[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // End of file comes only when every write end is closed, which is why the parent gave up its
    // own copy before the loop.
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(said[0]);
  int status = 0;
  // The child is reaped on every path, the killed one included, so that it does not stay behind as
  // a zombie.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (late) return "the display did not answer within 5 seconds";
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
  return FirstLine(text);
}

}  // namespace firmlink::frontends
