// SHA-256 digests of flash contents, as lower-case hex.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace firmlink::sim {

std::string Sha256Hex(std::span<const std::uint8_t> bytes);

}  // namespace firmlink::sim
