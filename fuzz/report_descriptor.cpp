// Fuzz target: a HID report descriptor as the kernel hands it over for a hidraw node, read for the
// report lengths the transport uses.
#include "platform/hidraw/report_descriptor.h"

#include <cstdlib>

#include "fuzz/fuzz_target.h"

using firmlink::platform::CapsOf;
using firmlink::platform::kMaxReportDataBytes;
using firmlink::platform::ParseReportDescriptor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto layout = ParseReportDescriptor({data, size});
  if (!layout) return 0;
  // the kernel refuses longer reports, so the parser must too
  if (layout->inputBytes > kMaxReportDataBytes || layout->outputBytes > kMaxReportDataBytes) {
    std::abort();
  }
  CapsOf(*layout);
  return 0;
}
