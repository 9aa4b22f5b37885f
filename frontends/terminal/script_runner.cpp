// Running the commands of script lines on the window thread when the dialog is idle.
#include "frontends/terminal/script_runner.h"

#include <filesystem>
#include <optional>
#include <thread>

#include "frontends/common/exit_status.h"
#include "frontends/terminal/script_reader.h"
#include "frontends/terminal/state_json.h"
#include "platform/text_encoding.h"

namespace firmlink::frontends {

ScriptRunner::ScriptRunner(DialogDriver& driver, sim::SimDevices* devices, ReportTriggers& triggers,
                           Print print, std::ostream& err)
    : driver_(driver),
      devices_(devices),
      triggers_(triggers),
      print_(std::move(print)),
      err_(err) {}

// A line is read, parsed and executed before the next one is read, so when a bad line stops the
// run, the commands before it have already taken effect.
int ScriptRunner::Run(int scriptFd) {
  int status = kExitOk;
  script::ScriptReader lines(scriptFd);
  // Blank lines and comments count too, so the number in a report is the line's place in the
  // script.
  for (int number = 1;; ++number) {
    auto next = lines.Next();
    if (std::holds_alternative<script::ScriptReader::End>(next)) break;
    std::optional<script::LineError> error;
    if (auto* unread = std::get_if<script::LineError>(&next)) {
      error = std::move(*unread);
    } else {
      // The parsed line's verb points into the string held by next, which therefore has to live
      // until Execute returns.
      script::ReadLine read = script::ParseLine(std::get<std::string>(next));
      if (auto* bad = std::get_if<script::LineError>(&read)) error = std::move(*bad);
      if (const auto* line = std::get_if<script::Line>(&read)) error = Execute(*line);
    }
    if (error) {
      err_ << "firmlink: script line " << number << ": " << platform::PrintableText(error->reason)
           << std::endl;
      status = kExitUsage;
      break;
    }
  }
  // Reached after a bad line as well, so a failed script does not leave the window open.
  if (!closed_) Do(PressCloseBox);
  return status;
}

std::optional<script::LineError> ScriptRunner::Execute(const script::Line& line) {
  // Sleeps on the script's thread, so the window thread goes on handling messages and a transfer
  // goes on meanwhile.
  if (const auto* wait = std::get_if<script::Wait>(&line.command)) {
    std::this_thread::sleep_for(wait->time);
    return std::nullopt;
  }
  if (const auto* on = std::get_if<script::On>(&line.command)) {
    // The action is built now, not when the report comes, so its faults are reported against this
    // line. A "detach" armed here must name a device that is attached before this line runs.
    ActionOrError trigger = TriggerAction(on->command);
    if (auto* error = std::get_if<script::LineError>(&trigger)) return std::move(*error);
    // Uses Now and not Do, because the count is reached in the middle of a transfer and Do would
    // wait until the dialog is idle. The action captures this, so the runner must outlive the
    // armed triggers.
    triggers_.Arm(on->dataReport,
                  [this, action = KeepingFinalState(std::get<DialogDriver::Action>(trigger))] {
                    driver_.Now(action);
                  });
    return std::nullopt;
  }
  if (std::holds_alternative<script::State>(line.command)) {
    // Do can still return false although closed_ was not set, when the dialog ended since the last
    // command. Both cases fall through to the state kept at the end.
    const bool ran = !closed_ && Do([this](ui::CFirmlinkDlg& dialog) {
      print_(DialogStateJson(dialog, driver_.Window(), true));
    });
    if (!ran) print_(finalState_);
    return std::nullopt;
  }
  if (std::holds_alternative<script::Sim>(line.command)) {
    const auto simulated = Simulated(line.verb);
    if (const auto* error = std::get_if<script::LineError>(&simulated)) return *error;
    sim::SimDevices& devices = *std::get<sim::SimDevices*>(simulated);
    const auto answer = [&devices] { return SimStateJson(devices.Bus(), devices.PluggedIn()); };
    // The devices do not depend on the dialog, so the same answer can be built after it has
    // closed, then on this thread instead of the window thread.
    const bool ran = !closed_ && Do([&](ui::CFirmlinkDlg&) { print_(answer()); });
    if (!ran) print_(answer());
    return std::nullopt;
  }
  ActionOrError action = WindowAction(line.command);
  if (auto* error = std::get_if<script::LineError>(&action)) return std::move(*error);
  // closed_ is tested first, so that the driver is not asked again once the dialog is known to
  // have ended.
  if (closed_ || !Do(std::move(std::get<DialogDriver::Action>(action)))) {
    return script::LineError{std::string(line.verb) + ": the window is closed"};
  }
  return std::nullopt;
}

// Runs on the script's thread and checks what can be checked; the returned action does the work
// later on the window thread. The actions copy what they need from the trigger, since an armed one
// runs after its script line is gone.
ScriptRunner::ActionOrError ScriptRunner::TriggerAction(const script::Trigger& trigger) {
  using ui::CFirmlinkDlg;
  if (const auto* click = std::get_if<script::Click>(&trigger)) {
    return [id = click->controlId](CFirmlinkDlg& dialog) { ClickIfEnabled(dialog, id); };
  }
  if (std::holds_alternative<script::Enter>(trigger)) {
    // the key as every window takes it, so that scripts test what users get
    return [](CFirmlinkDlg& dialog) { dialog.Route(dialog.Controls().EnterCommand()); };
  }
  if (std::holds_alternative<script::Esc>(trigger)) {
    return
        [](CFirmlinkDlg& dialog) { dialog.Route(platform::Message::Command(platform::IDCANCEL)); };
  }
  if (std::holds_alternative<script::Close>(trigger)) return PressCloseBox;
  const auto* attach = std::get_if<script::Attach>(&trigger);
  // Click, enter, esc and close have returned by now, so a trigger that is not an attach is a
  // detach.
  const auto simulated = Simulated(attach != nullptr ? "attach" : "detach");
  if (const auto* error = std::get_if<script::LineError>(&simulated)) return *error;
  sim::SimDevices& devices = *std::get<sim::SimDevices*>(simulated);
  if (attach != nullptr) {
    return [&devices, spec = attach->spec](CFirmlinkDlg&) { devices.Attach(spec); };
  }
  const std::size_t index = std::get<script::Detach>(trigger).index;
  const std::size_t count = devices.Count();
  // Valid indexes run from 0 to count - 1: with two devices attached so far, "detach 2" is
  // refused.
  if (index >= count) {
    return script::LineError{"detach: no simulated device " + std::to_string(index) + " (" +
                             std::to_string(count) + " attached so far)"};
  }
  return [&devices, index](CFirmlinkDlg&) { devices.Detach(index); };
}

ScriptRunner::ActionOrError ScriptRunner::WindowAction(const script::Command& command) {
  using ui::CFirmlinkDlg;
  if (const auto* trigger = std::get_if<script::Trigger>(&command)) return TriggerAction(*trigger);
  if (const auto* type = std::get_if<script::Type>(&command)) {
    return [text = type->text](CFirmlinkDlg& dialog) {
      platform::Control& path = dialog.Created(ui::Created::kPathEdit);
      // While the path field is disabled the text is dropped without an error, and the script goes
      // on.
      if (path.Enabled()) path.SetText(text);
    };
  }
  if (const auto* choose = std::get_if<script::Choose>(&command)) {
    // the file dialog answers with a full path
    std::error_code error;
    // Resolved against this process's working directory: "fw.bin" in /tmp becomes "/tmp/fw.bin".
    // The file need not exist, so a wrong path is not reported here.
    const std::filesystem::path path = std::filesystem::absolute(choose->path, error);
    if (error) return script::LineError{"choose: " + choose->path + ": " + error.message()};
    return [this, path = path.string()](CFirmlinkDlg&) {
      driver_.Window().QueueFileDialogAnswer(path);
    };
  }
  // choose-cancel, the one window command left
  return [this](CFirmlinkDlg&) { driver_.Window().QueueFileDialogAnswer(std::nullopt); };
}

// The pointer in the result is never null, so callers may dereference it once they have ruled out
// the error.
std::variant<sim::SimDevices*, script::LineError> ScriptRunner::Simulated(
    std::string_view verb) const {
  if (devices_ == nullptr) {
    return script::LineError{std::string(verb) + ": no simulated devices with --real"};
  }
  return devices_;
}

// Tells two endings apart: false when the action never ran, true when it ran, even if it ended the
// dialog itself. So a "close" line succeeds, and a "click" line after it is refused through
// closed_.
bool ScriptRunner::Do(DialogDriver::Action action) {
  if (!driver_.WhenIdle(KeepingFinalState(std::move(action)))) {
    closed_ = true;
    return false;
  }
  if (!driver_.Settle()) closed_ = true;
  return true;
}

// Wraps the actions of both Do and the armed triggers, since either kind may end the dialog. The
// state has to be taken while the dialog can still be read; later "state" commands print this
// text.
DialogDriver::Action ScriptRunner::KeepingFinalState(DialogDriver::Action action) {
  return [this, action = std::move(action)](ui::CFirmlinkDlg& dialog) {
    action(dialog);
    // handlers nest: the outermost one to see the end finishes last and leaves the final state
    if (dialog.Ended()) finalState_ = DialogStateJson(dialog, driver_.Window(), false);
  };
}

}  // namespace firmlink::frontends
