// Why something could not be done, in words that follow the name of what was asked for
// ("--production-log: FILE: not a regular file"). The error of calls whose callers only tell it and
// never branch on it; those that branch get an enum (IoStatus, OpenResult).
#pragma once

#include <string>

namespace firmlink::platform {

struct Refusal {
  std::string reason;
};

}  // namespace firmlink::platform
