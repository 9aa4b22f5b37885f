// Report lengths from a HID report descriptor, for devices whose platform gives the descriptor
// rather than a capability query.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/hid.h"

namespace firmlink::platform {

// The kernel refuses longer reports, so no device it binds declares one.
inline constexpr std::size_t kMaxReportDataBytes = 16383;

struct ReportLayout {
  // Data bytes of the largest report of each kind, without the id byte; 0 when none is declared.
  std::size_t inputBytes = 0;
  std::size_t outputBytes = 0;
  // Whether the descriptor numbers its reports, so each starts with an id byte on the wire.
  bool reportIds = false;

  bool operator==(const ReportLayout&) const = default;
};

// nullopt for a malformed descriptor: a truncated item, a Pop without Push, a Push past the
// stack, a report size, count or id out of range, a report longer than kMaxReportDataBytes, or
// unbalanced collections.
std::optional<ReportLayout> ParseReportDescriptor(std::span<const std::uint8_t> descriptor);

// The lengths the capability query of a platform with HID services gives: the largest report
// plus one id byte, which it counts even when the descriptor numbers no reports; 0 for a kind
// with no report.
HidCaps CapsOf(const ReportLayout& layout);

}  // namespace firmlink::platform
