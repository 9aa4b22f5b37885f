// Linux: the hidraw bus, and the marker in the user's runtime folder.
#include "app/system_services.h"

#include <iostream>

#include "app/app_texts.h"
#include "platform/hidraw/hidraw_bus.h"
#include "platform/posix/posix_single_instance.h"
#include "platform/text_encoding.h"

namespace firmlink::app {

std::unique_ptr<platform::HidBus> MakeSystemBus() {
  return std::make_unique<platform::HidrawBus>();
}

std::unique_ptr<platform::SingleInstance> MakeSystemInstance(const std::string& programName,
                                                             const std::string& device) {
  // The callback copies programName, so it stays valid even if it is kept beyond this call.
  return std::make_unique<platform::PosixSingleInstance>(
      platform::SystemMarkerPlaces(),
      [programName](const std::string& why) {
        // With the program name firmlink, the line starts with "firmlink: ", followed by the
        // reason in printable form, a colon and the kUnguarded text.
        std::cerr << programName << ": " << platform::PrintableText(why) << ": "
                  << texts::kUnguarded << std::endl;
      },
      device);
}

}  // namespace firmlink::app
