/*
 * Turns the files a command line names into pairs of device and inode number, so that two
 * spellings of a path, or links to one file, compare as equal.
 */
#include "app/run_inputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "sim/sim_options.h"

namespace firmlink::app {
namespace {

platform::FileIdentity IdentityOf(const struct stat& status) {
  return platform::FileIdentity{.volume = static_cast<std::uint64_t>(status.st_dev),
                                .file = static_cast<std::uint64_t>(status.st_ino)};
}

void Add(std::vector<RunInput>& inputs, const std::string& path, const char* what) {
  struct stat status {};
  // stat follows symbolic links, so the identity is the target's; a path it cannot examine adds no
  // entry.
  if (::stat(path.c_str(), &status) == 0) inputs.push_back({IdentityOf(status), what});
}

}  // namespace

std::vector<RunInput> InputsOf(const CommandLine& line) {
  std::vector<RunInput> inputs;
  if (line.image) Add(inputs, *line.image, "the image file");
  if (line.script && *line.script == "-") {
    struct stat status {};
    // Standard input has no path to look up, so the descriptor itself is asked.
    if (::fstat(STDIN_FILENO, &status) == 0) inputs.push_back({IdentityOf(status), "the script"});
  } else if (line.script) {
    Add(inputs, *line.script, "the script");
  }
  for (const std::string& options : line.simulate) {
    for (const std::string& file : sim::ReplayFilesOf(options)) {
      Add(inputs, file, "the replay recording");
    }
  }
  return inputs;
}

}  // namespace firmlink::app
