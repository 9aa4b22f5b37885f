// One line of an automation script read into the command it names, without acting on anything:
// the runner acts, and the line's faults are all found here, before any of it runs.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "sim/sim_options.h"

namespace firmlink::frontends::script {

// A bad line: why, without the line number.
struct LineError {
  std::string reason;
};

// The commands that "on report N" may fire too.
struct Click {
  int controlId;
};
struct Enter {};
struct Esc {};
struct Close {};
struct Attach {
  sim::SimDeviceSpec spec;
};
struct Detach {
  std::size_t index;
};
using Trigger = std::variant<Click, Enter, Esc, Close, Attach, Detach>;

struct Wait {
  std::chrono::milliseconds time;
};
struct On {
  std::uint32_t dataReport;  // from 1
  Trigger command;
};
struct State {};
struct Sim {};
struct Type {
  std::string text;
};
struct Choose {
  std::string path;  // as written; the runner makes it absolute
};
struct ChooseCancel {};

using Command = std::variant<Trigger, Wait, On, State, Sim, Type, Choose, ChooseCancel>;

struct Line {
  std::string_view verb;  // as written, for the runner's messages; points into the line read
  Command command;
};

// A blank line or a comment.
struct Blank {};

using ReadLine = std::variant<Line, Blank, LineError>;

// The command of line (a trailing CR is dropped), or why it is a bad line.
ReadLine ParseLine(std::string_view line);

}  // namespace firmlink::frontends::script
