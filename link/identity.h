// Decoding of the identity report, the device's answer to the identify command, into the serial
// number and software version texts the window shows.
#pragma once

#include <array>

#include "link/report_buffer.h"

namespace firmlink {

// Precondition: byte 0 of `input` is REPORT_ID_IDENTITY. Writes serial positions 0..10 and
// version positions 0..8; both come out NUL-terminated. A device without a serial number gets
// "    NA    ".
void DecodeIdentity(const ReportBuffer& input, std::array<char, 25>& serial,
                    std::array<char, 11>& version);

}  // namespace firmlink
