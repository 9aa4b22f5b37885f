// The texts the dialog itself shows, spelled exactly as the user sees them.
#pragma once

#include <string_view>

namespace firmlink::texts {

inline constexpr std::string_view kNoLastStatus = "No last status.";

}  // namespace firmlink::texts
