// DurableAppend: a file that lines are appended to, each whole or not at all and on disk before the
// call returns, by any number of processes at once (the production record of several stations).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/refusal.h"

namespace firmlink::platform {

class DurableAppend {
 public:
  // Opens or creates path (mode 0666 less the umask) for appending; a path that names no regular
  // file is refused. header is written first when the file is empty.
  static std::variant<DurableAppend, Refusal> Open(const std::string& path,
                                                   std::string_view header);
  ~DurableAppend();
  DurableAppend(DurableAppend&& other) noexcept;
  DurableAppend& operator=(DurableAppend&&) = delete;
  DurableAppend(const DurableAppend&) = delete;
  DurableAppend& operator=(const DurableAppend&) = delete;

  // Appends text in one write and syncs it to disk, or says why it could not be written whole or
  // synced; a part written is cut off again, so no torn line is left.
  std::optional<Refusal> Append(std::string_view text);

 private:
  explicit DurableAppend(int descriptor) : descriptor_(descriptor) {}
  int descriptor_ = -1;
};

}  // namespace firmlink::platform
