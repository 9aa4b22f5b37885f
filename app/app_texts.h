// The texts that start-up shows, spelled exactly as the user sees them.
#pragma once

#include <string_view>

namespace firmlink::texts {

// After why the single-instance marker could not be made.
inline constexpr std::string_view kUnguarded =
    "no single-instance marker, so a second Firmlink would start beside this one";

}  // namespace firmlink::texts
