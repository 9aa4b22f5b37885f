// The path that --image names, checked before the dialog starts: a batch run that cannot read its
// image must say so where scripts look, and touch no device.
#pragma once

#include <optional>
#include <string>

namespace firmlink::app {

// Why path names no readable regular file, in the system's words; nullopt when it does. Opens
// nothing that could block (a fifo, a device) and reads nothing.
std::optional<std::string> ImageArgumentRefusal(const std::string& path);

}  // namespace firmlink::app
