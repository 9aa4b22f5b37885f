// JSON objects as the one-line text the terminal front end prints: the state and sim answers and
// the JSON Lines of --json.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace firmlink::frontends {

// dump() with every control character escaped: JSON escapes the C0 controls only, so DEL and the
// C1 controls are escaped too (\u007f, \u009b), and no line can command a terminal it reaches.
// The texts must be UTF-8 (BytesAsUtf8 makes them so).
std::string JsonText(const nlohmann::ordered_json& value);

}  // namespace firmlink::frontends
