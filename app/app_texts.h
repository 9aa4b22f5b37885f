// The texts that start-up shows, spelled exactly as the user sees them.
#pragma once

#include <string_view>

namespace firmlink::texts {

inline constexpr std::string_view kSocketsFailed = "Windows sockets initialization failed.";

}  // namespace firmlink::texts
