// Dialog texts are byte strings; printed lines and JSON need UTF-8. Valid UTF-8 passes through,
// and every other byte becomes the character with that code (0xFF becomes U+00FF).
#pragma once

#include <string>
#include <string_view>

namespace firmlink::app {

std::string BytesAsUtf8(std::string_view bytes);

}  // namespace firmlink::app
