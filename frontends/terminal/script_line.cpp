// The words of a script line, their numbers and their buttons.
#include "frontends/terminal/script_line.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <utility>

#include "ui/control_table.h"

namespace firmlink::frontends::script {
namespace {

// Ends the reading of a bad line from however deep it was found; ParseLine turns it into its
// LineError, so that nothing is thrown past this file.
struct Refused {
  // Shown to the user through LineError, so it names the command at fault.
  std::string reason;
};

constexpr std::string_view kBlanks = " \t";

std::string_view TrimLeft(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

// For blank text the search gives npos, and npos + 1 wraps to 0, which leaves an empty view.
std::string_view Trim(std::string_view text) {
  text = TrimLeft(text);
  return text.substr(0, text.find_last_not_of(kBlanks) + 1);
}

// The first word and the rest of the line after the blanks that follow it.
std::pair<std::string_view, std::string_view> SplitWord(std::string_view text) {
  text = TrimLeft(text);
  // Without a blank after the word the search gives npos; the minimum turns it into the text's
  // end, so the rest is empty.
  const std::size_t end = std::min(text.find_first_of(kBlanks), text.size());
  return {text.substr(0, end), TrimLeft(text.substr(end))};
}

std::string Text(std::string_view text) {
  return std::string(text);
}

// The whole trimmed text must be digits: "12x" fails because the reading stops before its end,
// "-1" and numbers past 64 bits because from_chars refuses them.
std::uint64_t Number(std::string_view command, std::string_view text) {
  text = Trim(text);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    throw Refused{Text(command) + ": '" + Text(text) + "' is not a whole number"};
  }
  return value;
}

bool SameNoCase(std::string_view a, std::string_view b) {
  // The casts matter: tolower is undefined for the negative values that a plain char may hold.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// Names match in any case, the numeric ids only as written. The result is the control id that
// Click carries.
int ButtonId(std::string_view name) {
  name = Trim(name);
  struct Button {
    std::string_view name;
    std::string_view id;
    int value;
  };
  static constexpr Button kButtons[] = {{"Browse", "1019", ui::IDC_BROWSE},
                                        {"Upgrade", "1020", ui::IDC_UPGRADE},
                                        {"Cancel", "1021", ui::IDC_CANCEL_UPGRADE}};
  for (const Button& button : kButtons) {
    if (SameNoCase(name, button.name) || name == button.id) return button.value;
  }
  throw Refused{"click: '" + Text(name) + "' is not Browse, Upgrade, Cancel, 1019, 1020 or 1021"};
}

void NoArgument(std::string_view verb, std::string_view rest) {
  if (!Trim(rest).empty()) throw Refused{Text(verb) + " takes nothing after it"};
}

// An empty result means only that the verb is no trigger; a trigger with a bad argument throws
// instead. ParseCommand relies on this to go on to its other verbs, and ParseOn to refuse the
// line.
std::optional<Trigger> ParseTrigger(std::string_view verb, std::string_view rest) {
  if (verb == "click") return Click{ButtonId(rest)};
  if (verb == "attach") {
    // ParseLine catches nothing but Refused, so the option parser's exception is turned into one
    // here.
    try {
      return Attach{sim::ParseSimOptions(Trim(rest), sim::Latency::kNone)};
    } catch (const std::invalid_argument& error) {
      throw Refused{"attach: " + Text(error.what())};
    }
  }
  // A bare "detach" means device 0. Whether the index exists is left to the runner, which knows
  // the devices.
  if (verb == "detach") return Detach{Trim(rest).empty() ? 0 : Number(verb, rest)};
  const auto noArgument = [&](auto command) -> std::optional<Trigger> {
    NoArgument(verb, rest);
    return command;
  };
  if (verb == "enter") return noArgument(Enter{});
  if (verb == "esc") return noArgument(Esc{});
  if (verb == "close") return noArgument(Close{});
  return std::nullopt;
}

// "on report 3 click Cancel" splits into "report", "3" and "click Cancel", and the last part is
// split again into verb and arguments. As it goes to ParseTrigger and not to ParseCommand, an "on"
// cannot hold another "on" or a "wait".
On ParseOn(std::string_view rest) {
  const auto [report, afterReport] = SplitWord(rest);
  const auto [number, command] = SplitWord(afterReport);
  if (report != "report" || number.empty() || command.empty()) {
    throw Refused{"on: expected 'on report N COMMAND'"};
  }
  const std::uint64_t dataReport = Number("on report", number);
  // Checked on the 64-bit value, before the cast below: 4294967297 would otherwise be cut down to
  // 1 and fire on the first report.
  if (dataReport < 1 || dataReport > UINT32_MAX) {
    throw Refused{"on report: N counts data reports from 1"};
  }
  const auto [verb, arguments] = SplitWord(command);
  std::optional<Trigger> trigger = ParseTrigger(verb, arguments);
  if (!trigger) {
    throw Refused{"on report: '" + Text(verb) +
                  "' is not click, enter, esc, close, detach or attach"};
  }
  return On{static_cast<std::uint32_t>(dataReport), std::move(*trigger)};
}

Wait ParseWait(std::string_view rest) {
  const std::uint64_t milliseconds = Number("wait", rest);
  // past this the count would turn negative and the wait end at once
  if (milliseconds > static_cast<std::uint64_t>(std::chrono::milliseconds::max().count())) {
    throw Refused{"wait: '" + Text(Trim(rest)) + "' milliseconds is too long a wait"};
  }
  return Wait{std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(milliseconds))};
}

// Verbs are matched exactly, case included. The order is free, since no verb is accepted by two
// branches.
Command ParseCommand(std::string_view verb, std::string_view rest) {
  if (verb == "wait") return ParseWait(rest);
  if (verb == "on") return ParseOn(rest);
  if (std::optional<Trigger> trigger = ParseTrigger(verb, rest)) return std::move(*trigger);
  // The blanks before the text went with the split, those after it stay part of it. An empty text
  // is accepted here, unlike the empty path of "choose".
  if (verb == "type") return Type{Text(rest)};
  if (verb == "choose") {
    if (rest.empty()) throw Refused{"choose needs a PATH"};
    return Choose{Text(rest)};
  }
  if (verb == "state" || verb == "sim" || verb == "choose-cancel") NoArgument(verb, rest);
  if (verb == "state") return State{};
  if (verb == "sim") return Sim{};
  if (verb == "choose-cancel") return ChooseCancel{};
  throw Refused{"unknown command '" + Text(verb) + "'"};
}

}  // namespace

// The verb in the returned Line is a view into the argument, so the caller keeps the text alive as
// long as it uses the Line. Blank lines and comments are told apart before the NUL test, so a
// comment may hold any byte.
ReadLine ParseLine(std::string_view line) {
  // A script with CRLF line ends would otherwise give verbs such as "state\r", which no branch
  // knows.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const auto [verb, rest] = SplitWord(line);
  if (verb.empty() || verb.front() == '#') return Blank{};
  // paths and texts end at a NUL byte on their way to the system: no command takes one
  if (line.find('\0') != std::string_view::npos) return LineError{"a NUL byte in the line"};
  try {
    return Line{verb, ParseCommand(verb, rest)};
  } catch (const Refused& refused) {
    return LineError{refused.reason};
  }
}

}  // namespace firmlink::frontends::script
