// Dialog texts are byte strings; printed lines, JSON and the Qt window need UTF-8. One mapping for
// every front end: valid UTF-8 passes through, and every other byte becomes the character with
// that code (0xFF becomes U+00FF).
#pragma once

#include <string>
#include <string_view>

namespace firmlink::platform {

std::string BytesAsUtf8(std::string_view bytes);

}  // namespace firmlink::platform
