// The process's one registry of the files its run writes; see run_output_file.h.
#include "platform/run_output_file.h"

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace firmlink::platform {
namespace {

struct Registered {
  std::uint64_t key;
  FileIdentity identity;
  std::function<void()> onReadAsInput;
  bool told = false;
};

// Each entry is owned by the RunOutputFile that made it and leaves with it.
struct Registry {
  std::mutex mutex;
  std::vector<Registered> files;
  std::uint64_t lastKey = 0;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

RunOutputFile::RunOutputFile(int descriptor, std::function<void()> onReadAsInput) {
  const std::optional<FileIdentity> identity = IdentityOf(descriptor);
  if (!identity) return;
  Registry& registry = TheRegistry();
  const std::lock_guard lock(registry.mutex);
  key_ = ++registry.lastKey;
  registry.files.push_back(
      {.key = key_, .identity = *identity, .onReadAsInput = std::move(onReadAsInput)});
}

RunOutputFile::~RunOutputFile() {
  if (key_ == 0) return;
  Registry& registry = TheRegistry();
  const std::lock_guard lock(registry.mutex);
  std::erase_if(registry.files, [this](const Registered& file) { return file.key == key_; });
}

bool IsRunOutput(std::FILE* file) {
  const std::optional<FileIdentity> identity = IdentityOf(file);
  if (!identity) return false;
  Registry& registry = TheRegistry();
  // the writer is told under the lock, so that it cannot leave while it is being told
  const std::lock_guard lock(registry.mutex);
  for (Registered& output : registry.files) {
    if (output.identity != *identity) continue;
    if (!output.told && output.onReadAsInput) output.onReadAsInput();
    output.told = true;
    return true;
  }
  return false;
}

}  // namespace firmlink::platform
