// Reading script lines into commands, and running each on the window thread when the dialog is
// idle.
#include "frontends/terminal/script_runner.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <thread>

#include "frontends/common/exit_status.h"
#include "frontends/terminal/state_json.h"
#include "platform/text_encoding.h"
#include "sim/sim_options.h"
#include "ui/control_table.h"

namespace firmlink::frontends {
namespace {

struct ScriptError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

constexpr std::string_view kBlanks = " \t";

std::string_view TrimLeft(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

std::string_view Trim(std::string_view text) {
  text = TrimLeft(text);
  return text.substr(0, text.find_last_not_of(kBlanks) + 1);
}

// The first word and the rest of the line after the blanks that follow it.
std::pair<std::string_view, std::string_view> SplitWord(std::string_view text) {
  text = TrimLeft(text);
  const std::size_t end = std::min(text.find_first_of(kBlanks), text.size());
  return {text.substr(0, end), TrimLeft(text.substr(end))};
}

std::string Text(std::string_view text) {
  return std::string(text);
}

std::uint64_t Number(std::string_view command, std::string_view text) {
  text = Trim(text);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    throw ScriptError(Text(command) + ": '" + Text(text) + "' is not a whole number");
  }
  return value;
}

bool SameNoCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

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
  throw ScriptError("click: '" + Text(name) +
                    "' is not Browse, Upgrade, Cancel, 1019, 1020 or 1021");
}

void NoArgument(std::string_view verb, std::string_view rest) {
  if (!Trim(rest).empty()) throw ScriptError(Text(verb) + " takes nothing after it");
}

}  // namespace

ScriptRunner::ScriptRunner(DialogDriver& driver, sim::SimDevices* devices, ReportTriggers& triggers,
                           Print print, std::ostream& err)
    : driver_(driver),
      devices_(devices),
      triggers_(triggers),
      print_(std::move(print)),
      err_(err) {}

int ScriptRunner::Run(std::istream& in) {
  int status = kExitOk;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto [verb, rest] = SplitWord(line);
    if (verb.empty() || verb.front() == '#') continue;
    try {
      // paths and texts end at a NUL byte on their way to the system: no command takes one
      if (line.find('\0') != std::string::npos) throw ScriptError("a NUL byte in the line");
      Execute(verb, rest);
    } catch (const ScriptError& error) {
      err_ << "firmlink: script line " << number << ": " << platform::PrintableText(error.what())
           << std::endl;
      status = kExitUsage;
      break;
    }
  }
  if (!closed_) Do(PressCloseBox);
  return status;
}

void ScriptRunner::Execute(std::string_view verb, std::string_view rest) {
  if (verb == "wait") {
    const std::uint64_t milliseconds = Number(verb, rest);
    // past this the count would turn negative and the wait end at once
    if (milliseconds > static_cast<std::uint64_t>(std::chrono::milliseconds::max().count())) {
      throw ScriptError("wait: '" + Text(Trim(rest)) + "' milliseconds is too long a wait");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return;
  }
  if (verb == "on") return Arm(rest);
  if (verb == "state") {
    NoArgument(verb, rest);
    const bool ran = !closed_ && Do([this](ui::CFirmlinkDlg& dialog) {
      print_(DialogStateJson(dialog, driver_.Window(), true));
    });
    if (!ran) print_(finalState_);
    return;
  }
  if (verb == "sim") {
    NoArgument(verb, rest);
    sim::SimDevices& devices = Simulated(verb);
    const auto answer = [&devices] { return SimStateJson(devices.Bus(), devices.PluggedIn()); };
    const bool ran = !closed_ && Do([&](ui::CFirmlinkDlg&) { print_(answer()); });
    if (!ran) print_(answer());
    return;
  }
  DialogDriver::Action action = WindowCommand(verb, rest);
  if (closed_ || !Do(std::move(action))) throw ScriptError(Text(verb) + ": the window is closed");
}

DialogDriver::Action ScriptRunner::TriggerCommand(std::string_view verb, std::string_view rest) {
  using ui::CFirmlinkDlg;
  if (verb == "click") {
    const int id = ButtonId(rest);
    return [id](CFirmlinkDlg& dialog) { ClickIfEnabled(dialog, id); };
  }
  if (verb == "enter") {
    NoArgument(verb, rest);
    // the key as every window takes it, so that scripts test what users get
    return [](CFirmlinkDlg& dialog) { dialog.Route(dialog.Controls().EnterCommand()); };
  }
  if (verb == "esc") {
    NoArgument(verb, rest);
    return
        [](CFirmlinkDlg& dialog) { dialog.Route(platform::Message::Command(platform::IDCANCEL)); };
  }
  if (verb == "close") {
    NoArgument(verb, rest);
    return PressCloseBox;
  }
  if (verb == "attach") {
    sim::SimDevices& devices = Simulated(verb);
    sim::SimDeviceSpec spec;
    try {
      spec = sim::ParseSimOptions(Trim(rest), sim::Latency::kNone);
    } catch (const std::invalid_argument& error) {
      throw ScriptError("attach: " + Text(error.what()));
    }
    return [&devices, spec](CFirmlinkDlg&) { devices.Attach(spec); };
  }
  if (verb == "detach") {
    sim::SimDevices& devices = Simulated(verb);
    const std::size_t index = Trim(rest).empty() ? 0 : Number(verb, rest);
    const std::size_t count = devices.Count();
    if (index >= count) {
      throw ScriptError("detach: no simulated device " + std::to_string(index) + " (" +
                        std::to_string(count) + " attached so far)");
    }
    return [&devices, index](CFirmlinkDlg&) { devices.Detach(index); };
  }
  return {};
}

DialogDriver::Action ScriptRunner::WindowCommand(std::string_view verb, std::string_view rest) {
  using ui::CFirmlinkDlg;
  if (DialogDriver::Action action = TriggerCommand(verb, rest)) return action;
  if (verb == "type") {
    return [text = Text(rest)](CFirmlinkDlg& dialog) {
      platform::Control& path = dialog.Created(ui::Created::kPathEdit);
      if (path.Enabled()) path.SetText(text);
    };
  }
  if (verb == "choose") {
    if (rest.empty()) throw ScriptError("choose needs a PATH");
    // the file dialog answers with a full path
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(rest, error);
    if (error) throw ScriptError("choose: " + Text(rest) + ": " + error.message());
    return [this, path = path.string()](CFirmlinkDlg&) {
      driver_.Window().QueueFileDialogAnswer(path);
    };
  }
  if (verb == "choose-cancel") {
    NoArgument(verb, rest);
    return [this](CFirmlinkDlg&) { driver_.Window().QueueFileDialogAnswer(std::nullopt); };
  }
  throw ScriptError("unknown command '" + Text(verb) + "'");
}

void ScriptRunner::Arm(std::string_view rest) {
  const auto [report, afterReport] = SplitWord(rest);
  const auto [number, command] = SplitWord(afterReport);
  if (report != "report" || number.empty() || command.empty()) {
    throw ScriptError("on: expected 'on report N COMMAND'");
  }
  const std::uint64_t dataReport = Number("on report", number);
  if (dataReport < 1 || dataReport > UINT32_MAX) {
    throw ScriptError("on report: N counts data reports from 1");
  }
  const auto [verb, arguments] = SplitWord(command);
  DialogDriver::Action action = TriggerCommand(verb, arguments);
  if (!action) {
    throw ScriptError("on report: '" + Text(verb) +
                      "' is not click, enter, esc, close, detach or attach");
  }
  triggers_.Arm(static_cast<std::uint32_t>(dataReport),
                [this, action = KeepingFinalState(std::move(action))] { driver_.Now(action); });
}

sim::SimDevices& ScriptRunner::Simulated(std::string_view verb) const {
  if (devices_ == nullptr) throw ScriptError(Text(verb) + ": no simulated devices with --real");
  return *devices_;
}

bool ScriptRunner::Do(DialogDriver::Action action) {
  if (!driver_.WhenIdle(KeepingFinalState(std::move(action)))) {
    closed_ = true;
    return false;
  }
  if (!driver_.Settle()) closed_ = true;
  return true;
}

DialogDriver::Action ScriptRunner::KeepingFinalState(DialogDriver::Action action) {
  return [this, action = std::move(action)](ui::CFirmlinkDlg& dialog) {
    action(dialog);
    // handlers nest: the outermost one to see the end finishes last and leaves the final state
    if (dialog.Ended()) finalState_ = DialogStateJson(dialog, driver_.Window(), false);
  };
}

}  // namespace firmlink::frontends
