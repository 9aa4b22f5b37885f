// Report ids, command and status codes of the device protocol.
#pragma once

#include <cstddef>
#include <cstdint>

namespace firmlink {

inline constexpr std::uint8_t REPORT_ID_COMMAND = 1;
inline constexpr std::uint8_t REPORT_ID_DATA = 2;
inline constexpr std::uint8_t REPORT_ID_IDENTITY = 8;

inline constexpr std::uint8_t CMD_IDENTIFY = 1;
inline constexpr std::uint8_t CMD_START_TRANSFER = 2;
inline constexpr std::uint8_t CMD_CHECK_IMAGE = 3;
inline constexpr std::uint8_t CMD_LEAVE = 4;

inline constexpr std::uint8_t ACK_READY = 1;
inline constexpr std::uint8_t ACK_SECOND_REGION = 2;
inline constexpr std::uint8_t ACK_FAILED = 3;

inline constexpr std::uint8_t CHECK_REFUSED = 0;
inline constexpr std::uint8_t CHECK_ACCEPTED = 0x11;

inline constexpr std::uint8_t VERSION_SAME = 0x44;
inline constexpr std::uint8_t VERSION_NEWER = 0x33;
inline constexpr std::uint8_t VERSION_OLDER = 0x22;

// Whether a check reply's relation byte holds one of the three relation codes.
constexpr bool IsVersionRelation(std::uint8_t relation) {
  return relation == VERSION_SAME || relation == VERSION_NEWER || relation == VERSION_OLDER;
}

// Data report layout.
inline constexpr std::size_t kDataReportBytes = 1024;
inline constexpr std::size_t kBlockOffset = 16;  // first payload byte of a data report
inline constexpr std::size_t kBlockWords = 252;  // payload words of a data report
inline constexpr std::uint8_t REGION_FIRST = 1;
inline constexpr std::uint8_t REGION_SECOND = 2;

// The longest reply the system decodes.
inline constexpr std::size_t kIdentityReportBytes = 19;

}  // namespace firmlink
