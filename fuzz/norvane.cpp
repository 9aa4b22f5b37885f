// Fuzz target: the simulated Norvane's handling of the reports a host sends it. The first line of
// the input, read as --simulate options, sets the device up (defaults when it is refused); the
// rest is reports, each a two-byte little-endian length and that many bytes.
#include "sim/norvane.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "sim/sim_options.h"

using firmlink::sim::Norvane;
using firmlink::sim::NorvaneConfig;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t lineEnd = std::min(text.find('\n'), size);
  NorvaneConfig config;
  try {
    config = firmlink::sim::ParseSimOptions(text.substr(0, lineEnd), firmlink::sim::Latency::kNone)
                 .config;
  } catch (const std::invalid_argument&) {
  }

  Norvane device(config);
  std::size_t at = std::min(lineEnd + 1, size);
  while (at + 2 <= size) {
    const std::size_t length =
        std::min(std::size_t{data[at]} | std::size_t{data[at + 1]} << 8, size - at - 2);
    const auto reply = device.HandleOutputReport({data + at + 2, length});
    at += 2 + length;
    if (reply && reply->size() != firmlink::sim::kInputReportBytes) std::abort();
  }
  // the device never holds more flash than it has
  if (device.Flash().size() > firmlink::sim::kFlashCapacity) std::abort();
  return 0;
}
