// The dialog with a simulated Norvane and an image, for selection and upgrade tests: records what
// the message field and the progress bar showed, and reads back what the device received.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "link/protocol.h"
#include "platform/message.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/control_table.h"
#include "ui/ui_texts.h"

namespace firmlink::test {

// The enabled state of the controls that an upgrade switches.
struct Switches {
  bool browse;
  bool upgrade;
  bool cancel;
  bool pathEdit;

  bool operator==(const Switches&) const = default;
};

inline void PrintTo(const Switches& s, std::ostream* os) {
  *os << "{browse " << s.browse << ", upgrade " << s.upgrade << ", cancel " << s.cancel << ", path "
      << s.pathEdit << "}";
}

// One data report as the device received it, and its answer if it gave one.
struct DataExchange {
  std::vector<std::uint8_t> sent;
  std::optional<std::vector<std::uint8_t>> answer;
};

class UpgradeFixture : public DialogFixture {
 protected:
  // The scan of the dialog then selects the image as the working folder's only .bin file.
  void OpenWithImage(const sim::NorvaneConfig& config, const TestImage& image) {
    WriteImage(folder.Path() / "image.bin", image);
    device = bus.Attach(config);
    Open();
  }
  // Opens the dialog on another bus, one that wraps `bus`.
  void OpenOn(platform::HidBus& other) {
    dialog = std::make_unique<ui::CFirmlinkDlg>(*link, other, window, "firmlink");
    dialog->ListenToLoop();
    dialog->OnInitDialog();
  }

  // As ScaleWaits, for a table's list of waits that are meant to run out.
  void ScaleWaitsFor(const std::vector<WaitUse>& uses) {
    for (WaitUse use : uses) ScaleDown(waits, {use});
  }

  // From here on: every text the message and percent fields take, every position the bar takes,
  // and the
  // beeps and focus as they were.
  void Mark() {
    eventsBefore = window.Events().size();
    focusBefore = dialog->Controls().Focus();
    lookBefore = dialog->Controls().DefaultLook();
    platform::Control* messageEdit = &Created(ui::Created::kMessageEdit);
    platform::Control* percentEdit = &Created(ui::Created::kPercentEdit);
    platform::Control* bar = &Created(ui::Created::kProgressBar);
    dialog->Controls().SetObserver(
        [this, messageEdit, percentEdit, bar](const platform::Control& control,
                                              platform::ControlChange change) {
          if (&control == messageEdit && change == platform::ControlChange::kText) {
            messages.push_back(control.Text());
          }
          if (&control == percentEdit && change == platform::ControlChange::kText) {
            percents.push_back(control.Text());
          }
          if (&control == bar && change == platform::ControlChange::kProgress) {
            positions.push_back(control.Progress().pos);
            if (control.Progress().pos > 0 && onStep) onStep();
          }
        });
  }
  std::vector<platform::BeepKind> NewBeeps() const {
    std::vector<platform::BeepKind> beeps;
    for (std::size_t i = eventsBefore; i < window.Events().size(); ++i) {
      const platform::PromptEvent& event = window.Events()[i];
      if (event.kind == platform::PromptEvent::Kind::kBeep) {
        beeps.push_back(static_cast<platform::BeepKind>(event.value));
      }
    }
    return beeps;
  }

  // Posts `message` to the window when the device receives its nth data report, counted from 1.
  // It runs at the window's next pump, nested in whatever handler is running.
  void PostAtDataReport(std::uint32_t n, platform::Message message) {
    auto seen = std::make_shared<std::atomic<std::uint32_t>>(0);
    platform::MessageLoop& loop = window.Loop();
    bus.SetReportHook(
        [seen, n, message, &loop](bool hostToDevice, std::span<const std::uint8_t> r) {
          if (hostToDevice && !r.empty() && r[0] == REPORT_ID_DATA && ++*seen == n)
            loop.Post(message);
        });
  }

  Switches Switched() {
    return {Item(ui::IDC_BROWSE).Enabled(), Item(ui::IDC_UPGRADE).Enabled(),
            Item(ui::IDC_CANCEL_UPGRADE).Enabled(), Created(ui::Created::kPathEdit).Enabled()};
  }
  std::string Shown(ui::Created which) { return Created(which).Text(); }

  // The device records each answer right after the report it answers.
  std::vector<DataExchange> DataExchanges() const {
    const sim::Norvane norvane = bus.Snapshot(device);
    const std::vector<sim::ReportRecord>& records = norvane.Reports();
    std::vector<DataExchange> exchanges;
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (records[i].direction != sim::Direction::kHostToDevice) continue;
      if (records[i].bytes[0] != REPORT_ID_DATA) continue;
      DataExchange exchange{records[i].bytes, std::nullopt};
      if (i + 1 < records.size() && records[i + 1].direction == sim::Direction::kDeviceToHost) {
        exchange.answer = records[i + 1].bytes;
      }
      exchanges.push_back(std::move(exchange));
    }
    return exchanges;
  }

  std::size_t device = 0;
  std::size_t eventsBefore = 0;
  platform::Control* focusBefore = nullptr;
  platform::Control* lookBefore = nullptr;
  std::vector<std::string> messages;
  std::vector<std::string> percents;
  std::vector<int> positions;
  // Runs on the window thread at each step of the bar, inside the block wait.
  std::function<void()> onStep;
};

}  // namespace firmlink::test
