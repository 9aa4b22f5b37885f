// Fuzz target: the simulated-device options of --simulate and the script's attach. Every text is
// either read or refused with std::invalid_argument; nothing else may escape.
#include "sim/sim_options.h"

#include <stdexcept>
#include <string_view>

#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    firmlink::sim::ParseSimOptions(text, firmlink::sim::Latency::kNone);
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
