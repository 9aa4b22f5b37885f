// Dialog texts are byte strings; printed lines, JSON and the Qt window need UTF-8. One mapping for
// every front end: valid UTF-8 passes through, and every other byte becomes the character with
// that code (0xFF becomes U+00FF).
#pragma once

#include <string>
#include <string_view>

namespace firmlink::platform {

std::string BytesAsUtf8(std::string_view bytes);

// BytesAsUtf8 for a terminal: the C0 controls, DEL and the C1 controls (U+0080 to U+009F, which
// stray bytes 0x80 to 0x9F become) are written as \xNN with the code in lower-case hex, so that
// device and file bytes can neither move the cursor nor send the terminal commands. Everything
// else, a backslash included, is written as BytesAsUtf8 writes it.
std::string PrintableText(std::string_view bytes);

}  // namespace firmlink::platform
