// CompareVersions: the local comparison of the device's and the image's version texts that picks
// the upgrade or the downgrade prompt.
#pragma once

#include <cstdint>

namespace firmlink {

// Both texts have at least 8 characters. Reads characters 0-1 and 6-7 as two-digit numbers with
// signed character codes (no digit test); never returns VERSION_SAME: equal gives VERSION_NEWER.
std::int8_t CompareVersions(const char* deviceVersion, const char* imageVersion);

}  // namespace firmlink
