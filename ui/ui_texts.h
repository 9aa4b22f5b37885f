// The texts the dialog and its start-up show, spelled exactly as the user sees them.
#pragma once

#include <string_view>

namespace firmlink::texts {

inline constexpr std::string_view kNoLastStatus = "No last status.";
// Start-up's warning when the socket layer cannot start.
inline constexpr std::string_view kSocketsFailed = "Windows sockets initialization failed.";

}  // namespace firmlink::texts
