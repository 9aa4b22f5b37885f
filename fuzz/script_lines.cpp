// Fuzz target: automation script lines, read as the script runner reads them (one per line,
// without acting on them). Every line is read, blank or refused with a script::LineError, nothing
// escapes, and what is read keeps the limits the runner relies on.
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "frontends/terminal/script_line.h"
#include "fuzz/fuzz_target.h"

namespace script = firmlink::frontends::script;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const script::ReadLine read = script::ParseLine(text.substr(0, end));
    if (const auto* line = std::get_if<script::Line>(&read)) {
      if (const auto* on = std::get_if<script::On>(&line->command); on && on->dataReport == 0) {
        std::abort();
      }
      if (const auto* wait = std::get_if<script::Wait>(&line->command);
          wait && wait->time.count() < 0) {
        std::abort();
      }
    }
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return 0;
}
