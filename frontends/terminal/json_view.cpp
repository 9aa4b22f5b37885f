// Building the JSON Lines objects with nlohmann-json, "event" first in each.
#include "frontends/terminal/json_view.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

#include "frontends/common/exit_status.h"
#include "frontends/terminal/dialog_fields.h"
#include "frontends/terminal/json_text.h"
#include "image/path_display.h"
#include "link/reports.h"
#include "link/upgrade_outcome.h"
#include "platform/text_encoding.h"
#include "upgrade/upgrade_texts.h"

namespace firmlink::frontends {
namespace {

using Json = nlohmann::ordered_json;

constexpr int kSchema = 1;

// For example, 1.23456 s becomes 1234.56, rounds to 1235 and is returned as 1.235.
double Seconds(std::chrono::steady_clock::duration duration) {
  // milliseconds are all a reader needs; more digits would only be noise
  return std::round(std::chrono::duration<double>(duration).count() * 1000) / 1000;
}

// The ordered JSON type keeps keys in insertion order, which is why the event name stays in front
// of whatever the caller adds.
Json Event(std::string_view name) {
  return Json{{"event", name}};
}

// An absent value is written as null, so the key is present either way.
template <typename T>
Json OrNull(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

Json VerdictObject(const CheckVerdict& verdict) {
  Json object;
  object["verdict_byte"] = OrNull(verdict.verdictByte);
  object["relation_byte"] = OrNull(verdict.relationByte);
  object["comparison"] = verdict.older ? Json(*verdict.older ? "older" : "newer") : Json(nullptr);
  object["message"] = platform::BytesAsUtf8(verdict.message);
  object["upgrade_enabled"] = verdict.upgradeEnabled;
  return object;
}

}  // namespace

// runStart_ is taken from the member clock_, as the parameter has been moved from by then; clock_
// must therefore stay declared before runStart_. The start line is printed without the lock, since
// no other thread can know the object yet.
JsonView::JsonView(std::ostream& out, std::string_view version, Clock clock,
                   PayloadLength payloadLength)
    : out_(out),
      clock_(std::move(clock)),
      payloadLength_(std::move(payloadLength)),
      runStart_(clock_()) {
  Json start = Event("start");
  start["schema"] = kSchema;
  start["version"] = version;
  Print(JsonText(start));
}

// The observer keeps this view and the model by reference, so both must outlive the last change it
// is told of.
void JsonView::Watch(platform::ControlsModel& controls) {
  controls.SetObserver(
      [this, &controls](const platform::Control& control, platform::ControlChange change) {
        OnChange(controls, control, change);
      });
}

// Progress of the created bar feeds the transfer figures, a text change of a labelled control
// becomes a field line, and other changes print nothing. The lock covers the remembered texts and
// figures as well as the output, so lines do not mix.
void JsonView::OnChange(const platform::ControlsModel& controls, const platform::Control& control,
                        platform::ControlChange change) {
  std::lock_guard lock(mutex_);
  if (change == platform::ControlChange::kProgress &&
      &control == CreatedControl(controls, ui::Created::kProgressBar)) {
    // A position at the minimum restarts the clock and the printed percentage, so a second
    // transfer reports from the beginning again.
    if (control.Progress().pos <= control.Progress().min) {
      // a transfer starts by emptying the bar, once the image's payload has been measured
      transferStart_ = clock_();
      bytesTotal_ = payloadLength_();
      printedPercent_ = 0;
    }
    OnProgress(control.Progress());
    return;
  }
  if (change != platform::ControlChange::kText) return;
  const NamedControl* named = NameOf(controls, control);
  if (named == nullptr) return;
  const std::string& text = control.Text();
  // the bar may skip the steps of a device that answers before the first look: the dialog's own
  // "100 %" completes the figures
  if (named->name == "PercentEdit") {
    // The check against printedPercent_ keeps the 100 % line from appearing twice when the bar has
    // already reached its end.
    if (text == texts::kFullPercent && printedPercent_ < 100) PrintProgress(100, reportsTotal_);
    return;
  }
  if (named->label.empty()) return;

  // These copies are what End() reports when no upgrade ran; they are kept as the control has them
  // and converted to UTF-8 only when printed.
  if (named->name == "SerialNumberEdit") serial_ = text;
  if (named->name == "DeviceVersionEdit") deviceVersion_ = text;
  if (named->name == "ImageVersionEdit") imageVersion_ = text;
  if (named->name == "MessageEdit") message_ = text;
  if (named->name == "LastStatusEdit") lastStatus_ = text;
  Json field = Event("field");
  field["name"] = named->name;
  const bool isPath = named->name == "PathEdit";
  field["text"] = platform::BytesAsUtf8(isPath ? PathFromDisplay(text) : text);
  Print(JsonText(field));
}

// An empty range is left out, as it would divide by zero. With a range of 0 to 200 and position
// 51, 5100 / 200 gives 25 %; position 52 gives 26 %, while a position that yields no higher
// percentage prints nothing. The long long keeps the multiplication by 100 from overflowing an
// int. reportsTotal_ is set first because PrintProgress() reads it.
void JsonView::OnProgress(const platform::ProgressState& progress) {
  if (progress.max <= progress.min) return;
  reportsTotal_ = progress.max - progress.min;
  const int sent = progress.pos - progress.min;
  const int percent =
      static_cast<int>(static_cast<long long>(sent) * 100 / (progress.max - progress.min));
  if (percent > printedPercent_) PrintProgress(percent, sent);
}

void JsonView::PrintProgress(int percent, int reportsSent) {
  printedPercent_ = percent;
  // Counting whole blocks can exceed the payload when the last one is only partly filled. The cap
  // also keeps the unsigned bytesTotal_ - bytesSent below from wrapping round.
  const std::uint64_t bytesSent =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(reportsSent) * kBlockBytes, bytesTotal_);
  const double seconds = std::chrono::duration<double>(clock_() - transferStart_).count();
  Json progress = Event("progress");
  progress["percent"] = percent;
  progress["reports_sent"] = reportsSent;
  progress["reports_total"] = reportsTotal_;
  progress["bytes_sent"] = bytesSent;
  progress["bytes_total"] = bytesTotal_;
  // averaged over the whole transfer: steadier than the last report's rate
  const double rate = seconds > 0 ? static_cast<double>(bytesSent) / seconds : 0;
  // Without elapsed time or sent bytes there is no rate, so both estimates are null rather than
  // zero or infinite.
  progress["bytes_per_second"] = rate > 0 ? Json(std::llround(rate)) : Json(nullptr);
  // Rounded to tenths: 3000 bytes left at 800 bytes per second is 3.75 s, printed as 3.8.
  progress["seconds_left"] =
      rate > 0 ? Json(std::round((static_cast<double>(bytesTotal_ - bytesSent) / rate) * 10) / 10)
               : Json(nullptr);
  Print(JsonText(progress));
}

// Prompt events other than boxes and beeps print no line.
void JsonView::OnEvent(const platform::PromptEvent& event) {
  std::lock_guard lock(mutex_);
  using Kind = platform::PromptEvent::Kind;
  if (event.kind == Kind::kBox) {
    Json box = Event("box");
    box["text"] = platform::BytesAsUtf8(event.text);
    Print(JsonText(box));
  } else if (event.kind == Kind::kBeep) {
    const bool ok = static_cast<platform::BeepKind>(event.value) == platform::BeepKind::kOk;
    Json beep = Event("beep");
    beep["kind"] = ok ? "ok" : "error";
    Print(JsonText(beep));
  }
}

void JsonView::Line(const std::string& text) {
  std::lock_guard lock(mutex_);
  Json answer = Event("answer");
  // The text is parsed so that the answer nests as JSON and not as a quoted string; parse throws
  // if it is not valid JSON.
  answer["answer"] = Json::parse(text);
  Print(JsonText(answer));
}

void JsonView::Note(const std::string& text) {
  std::lock_guard lock(mutex_);
  Json note = Event("note");
  // Goes in without conversion, unlike the dialog's texts, so the caller must pass UTF-8.
  note["text"] = text;
  Print(JsonText(note));
}

void JsonView::End(const RunEnd& end) {
  std::lock_guard lock(mutex_);
  // the upgrade's own record tells how it ended; a batch run that found "&Upgrade" disabled ran
  // none, and a dry run has its verdict
  std::string result(ResultName(end.upgrade.result));
  // Later assignments win: a verdict gives "checked" even if the batch status or the upgrade
  // record says something else.
  if (end.batchStatus == kExitNotEnabled) result = ResultName(UpgradeResult::kNotEnabled);
  if (end.verdict) result = "checked";
  // an upgrade that ran is told as it ended, whatever a later scan shows (a device that left)
  const UpgradeOutcome& upgrade = end.upgrade;
  // All five texts come from the same source, either the upgrade's record or the last field
  // changes, so the outcome never mixes the two.
  const bool ran = upgrade.result != UpgradeResult::kNone;
  Json outcome = Event("outcome");
  outcome["result"] = result;
  outcome["exit"] = end.exit;
  outcome["serial"] = platform::BytesAsUtf8(ran ? upgrade.serial : serial_);
  outcome["device_version"] = platform::BytesAsUtf8(ran ? upgrade.deviceVersion : deviceVersion_);
  outcome["image_version"] = platform::BytesAsUtf8(ran ? upgrade.imageVersion : imageVersion_);
  outcome["message"] = platform::BytesAsUtf8(ran ? upgrade.message : message_);
  outcome["last_status"] = platform::BytesAsUtf8(ran ? upgrade.lastStatus : lastStatus_);
  // Unlike the null values elsewhere, this key is left out altogether when there was no check.
  if (end.verdict) outcome["verdict"] = VerdictObject(*end.verdict);
  outcome["seconds"] = Seconds(clock_() - runStart_);
  Print(JsonText(outcome));
}

// Callers hold mutex_, except the constructor. endl flushes each line, so a program reading
// through a pipe sees it without waiting for a buffer to fill.
void JsonView::Print(const std::string& json) {
  out_ << json << std::endl;
}

}  // namespace firmlink::frontends
