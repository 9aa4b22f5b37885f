// The block loop of an acknowledged transfer: one data report per pass, each awaited by its
// sequence number, the device's status choosing the next block.
#pragma once

#include <cstdint>

#include "link/dialog_port.h"

namespace firmlink {

// A device that asks for the same report again more often than this in a row is given up on.
inline constexpr std::uint32_t kMaxConsecutiveRepeats = 16;

// Sends BlockCount + 1 data reports other than repeats; returns true when one failed (timed out,
// abandoned, refused by the device or repeated past the bound).
bool SendBlocks(DialogPort& dialog, std::uint32_t payloadLength);

}  // namespace firmlink
