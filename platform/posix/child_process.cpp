// ChildProcess with posix_spawn; see child_process.h.
#include "platform/posix/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Spawns a program with posix_spawn and hands its process id and the read end of its output pipe
// to one ChildProcess. The caller polls that descriptor, calls Read until it returns false, and
// then Wait to reap the child. Calling Wait first can hang, because a child that has filled the
// pipe blocks in its write and never ends.
extern char** environ;

namespace firmlink::platform {
namespace {

// Undoes the spawn attributes and file actions whatever way Start leaves.
struct SpawnSetup {
  posix_spawnattr_t attributes{};
  posix_spawn_file_actions_t actions{};
  SpawnSetup() {
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

std::variant<ChildProcess, Refusal> ChildProcess::Start(const std::string& program,
                                                        const std::vector<std::string>& args) {
  int pipe[2];
  if (pipe2(pipe, O_CLOEXEC) != 0) {
    return Refusal{std::string("cannot make a pipe: ") + std::strerror(errno)};
  }
  SpawnSetup setup;
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  // Exec resets caught signals by itself but leaves ignored ones ignored, so a parent that ignores
  // SIGPIPE would pass that on without this set.
  for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, number);
  posix_spawnattr_setflags(
      &setup.attributes,
      static_cast<short>(POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
  posix_spawnattr_setpgroup(&setup.attributes, 0);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  // The copy on descriptor 1 has no close-on-exec flag and survives exec, while both original pipe
  // ends close there.
  posix_spawn_file_actions_adddup2(&setup.actions, pipe[1], 1);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn returns its error number, so the message is built from that and not from errno.
  const int error =
      posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
  // While the parent held a write end, the pipe would never report its end, even after the child
  // exits.
  close(pipe[1]);
  if (error != 0) {
    close(pipe[0]);
    return Refusal{std::string("cannot start ") + program + ": " + std::strerror(error)};
  }
  // Only the read end changes; the child's writes still block when the pipe is full.
  fcntl(pipe[0], F_SETFL, fcntl(pipe[0], F_GETFL) | O_NONBLOCK);
  return ChildProcess(pid, pipe[0]);
}

ChildProcess::~ChildProcess() {
  if (output_ >= 0) close(output_);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), output_(other.output_) {
  other.pid_ = -1;
  other.output_ = -1;
}

bool ChildProcess::Read(std::string* text) {
  char buffer[4096];
  for (;;) {
    const ssize_t count = read(output_, buffer, sizeof buffer);
    if (count > 0) {
      text->append(buffer, static_cast<std::size_t>(count));
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    // nothing more for now, or an error that ends the output as its end would
    return count < 0 && errno == EAGAIN;
  }
}

void ChildProcess::Signal(int number) const {
  if (pid_ > 0) kill(pid_, number);
}

int ChildProcess::Wait() {
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // The system may reuse a reaped process id, so it is forgotten and Signal then does nothing.
  pid_ = -1;
  // A child ended by SIGTERM, number 15, gives 143.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace firmlink::platform
