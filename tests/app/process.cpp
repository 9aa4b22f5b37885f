// fork and exec with the child's output in scratch files.
#include "tests/app/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace firmlink::test {
namespace {

// A file in the temporary folder that is gone when this goes out of scope.
class ScratchFile {
 public:
  ScratchFile() {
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
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string path_;
};

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input) {
  ScratchFile in;
  ScratchFile out;
  ScratchFile err;
  std::ofstream(in.Path(), std::ios::binary) << input;

  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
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
      if (fds[target] < 0 || ::dup2(fds[target], target) < 0) ::_exit(127);
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int wstatus = 0;
  while (::waitpid(child, &wstatus, 0) < 0 && errno == EINTR) {
  }
  ProcessResult result;
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  result.out = out.Read();
  result.err = err.Read();
  return result;
}

}  // namespace firmlink::test
