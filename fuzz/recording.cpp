// Fuzz target: a report log read back for replay. Every text is either read or refused with
// std::invalid_argument; nothing else may escape.
#include "sim/recording.h"

#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const firmlink::sim::Recording recording = firmlink::sim::Recording::Parse(std::string(text));
    for (std::size_t report = 0; report < recording.Size(); ++report) {
      (void)recording.HostToDevice(report);
      (void)recording.Bytes(report);
    }
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
