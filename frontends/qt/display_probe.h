// Whether Qt can open a window here, asked before the program commits to it: Qt ends the process
// when no platform plugin can reach the display, so the attempt is made in a child process.
#pragma once

#include <optional>
#include <string>

namespace firmlink::frontends {

// Starts Qt's platform in a child process, whose standard error is kept. nullopt when it opened;
// otherwise why not, in Qt's words (its first line, such as "could not connect to display :55"),
// or that it did not answer within a few seconds. Call before any other thread starts.
std::optional<std::string> WhyNoWindowOpens(const char* programPath);

}  // namespace firmlink::frontends
