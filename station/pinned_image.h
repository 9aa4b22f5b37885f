// The image a station flashes: read once at its start, checked as a run would check it, and kept as
// a sealed private copy that every child run reads, so that the file on disk may change or vanish
// while the line runs without any device getting other bytes.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "platform/posix/sealed_copy.h"
#include "platform/refusal.h"

namespace firmlink::station {

struct PinnedImage {
  std::string version;          // the header's version text, as the device is told it
  std::uint32_t payloadLength;  // the bytes after the header
  std::string sha256;           // of the whole file, as sha256sum prints it
  platform::SealedCopy copy;
};

// Reads path once, or says why it cannot be read, copied, or is no image a run would send (an
// unacceptable version text, an empty or too long payload).
std::variant<PinnedImage, platform::Refusal> PinImage(const std::string& path);

}  // namespace firmlink::station
