// Fuzz target: the firmlink command line. The input is argv after the program's name, one
// argument per NUL-separated piece. Every command line is either read or refused with an exit
// status; help and errors go to the streams, and nothing escapes.
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/command_line.h"
#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> words = {"firmlink"};
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\0', start), text.size());
    words.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  std::ostringstream out;
  std::ostringstream err;
  firmlink::app::ParseCommandLine(static_cast<int>(argv.size()), argv.data(),
                                  firmlink::app::ProgramKind::kWindowOrTerminal, out, err);
  return 0;
}
