// The `state` and `sim` answers built with nlohmann-json, keys in the documented order.
#include "frontends/terminal/state_json.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "frontends/terminal/dialog_fields.h"
#include "frontends/terminal/json_text.h"
#include "platform/text_encoding.h"
#include "sim/sha256.h"

namespace firmlink::frontends {
namespace {

using Json = nlohmann::ordered_json;

// Gives null in two cases: no control at all, and a control that is missing from the table of
// named ones.
Json NameOrNull(const platform::ControlsModel& controls, const platform::Control* control) {
  if (control == nullptr) return nullptr;
  const NamedControl* named = NameOf(controls, *control);
  return named == nullptr ? Json(nullptr) : Json(named->name);
}

// Pads with zeros, so 0x1a gives "001a". Four digits hold any 16-bit value, and the buffer has
// room for them and the terminator.
std::string Hex4(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(value));
  return text;
}

}  // namespace

// The JSON type keeps keys in the order they are inserted, so moving an assignment below changes
// the order in the answer.
std::string DialogStateJson(ui::CFirmlinkDlg& dialog, const platform::HeadlessWindowSystem& window,
                            bool open) {
  const platform::ControlsModel& controls = dialog.Controls();
  Json state;
  state["open"] = open;

  Json named = Json::object();
  for (const NamedControl& entry : kNamedControls) {
    const platform::Control* control = ControlOf(controls, entry);
    // A braced list of pairs that each start with a string becomes an object, here one with "text"
    // and "enabled".
    named[std::string(entry.name)] = {{"text", platform::BytesAsUtf8(control->Text())},
                                      {"enabled", control->Enabled()}};
  }
  state["controls"] = named;

  // Dereferenced without a test, so the dialog must have created its controls before this is
  // called. The position is given raw, to be read against min and max, not as a percentage.
  const platform::ProgressState& bar =
      CreatedControl(controls, ui::Created::kProgressBar)->Progress();
  state["progress"] = {{"min", bar.min}, {"max", bar.max}, {"pos", bar.pos}};
  state["focus"] = NameOrNull(controls, controls.Focus());
  state["default"] = NameOrNull(controls, controls.DefaultLook());

  // Made an array explicitly: a default value that gets no element would be written as null
  // instead of an empty list. The boxes below need the same.
  Json beeps = Json::array();
  for (platform::BeepKind beep : window.Beeps()) {
    beeps.push_back(beep == platform::BeepKind::kOk ? "ok" : "error");
  }
  state["beeps"] = beeps;
  Json boxes = Json::array();
  for (const std::string& box : window.Boxes()) boxes.push_back(platform::BytesAsUtf8(box));
  state["boxes"] = boxes;

  const LinkState& link = dialog.Link();
  // The keys are spelled out apart from the fields, so renaming a LinkState field does not change
  // what scripts read.
  state["flags"] = {
      {"DeviceReady", link.DeviceReady},         {"ImageSelected", link.ImageSelected},
      {"IsDowngrade", link.IsDowngrade},         {"TransferActive", link.TransferActive},
      {"CancelRequested", link.CancelRequested}, {"Closing", link.Closing},
      {"DeviceCount", link.DeviceCount}};
  return JsonText(state);
}

// The index ties the two arguments together: attached[i] and Snapshot(i) must mean the same
// device, and attached may not be longer than the bus's list.
std::string SimStateJson(const sim::SimBus& bus, const std::vector<bool>& attached) {
  Json devices = Json::array();
  for (std::size_t i = 0; i < attached.size(); ++i) {
    // Held by value, so one entry's counts, version and payload belong to the same snapshot. Each
    // device has its own snapshot, so two entries may show different moments. The counts below
    // refer into this object and end with it.
    const sim::Norvane device = bus.Snapshot(i);
    const sim::NorvaneCounts& counts = device.Counts();
    Json entry;
    entry["serial"] = platform::BytesAsUtf8(device.Config().serial);
    entry["version"] = platform::BytesAsUtf8(device.Version());
    entry["pid"] = Hex4(device.Config().productId);
    // A device can go in two ways, detached by the caller's list or unplugged by its own account;
    // either one makes this false.
    entry["attached"] = attached[i] && !device.Unplugged();
    entry["identify"] = counts.identify;
    entry["checks"] = counts.check;
    entry["starts"] = counts.start;
    entry["leaves"] = counts.leave;
    entry["data_reports"] = counts.data;
    entry["completed"] = counts.transfersCompleted;
    // Until a transfer completes, both keys are present but null, so a partial payload is not
    // reported as flashed.
    if (counts.transfersCompleted == 0) {
      entry["flash_length"] = nullptr;
      entry["flash_sha256"] = nullptr;
    } else {
      entry["flash_length"] = device.Payload().size();
      entry["flash_sha256"] = sim::Sha256Hex(device.Payload());
    }
    devices.push_back(entry);
  }
  // The inner pair makes this an object with one key; without devices its value is an empty list.
  return JsonText(Json{{"devices", devices}});
}

}  // namespace firmlink::frontends
