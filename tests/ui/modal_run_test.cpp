// The dialog's own modal run: window messages reach it from the first pump of its initialisation
// on, so a device that leaves or arrives during the first scan's check is scanned again, and a
// close taken in there ends the dialog.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <span>
#include <thread>

#include "link/link_texts.h"
#include "link/protocol.h"
#include "platform/message.h"
#include "tests/ui/dialog_fixture.h"

namespace firmlink::test {
namespace {

sim::NorvaneConfig WithSerial(const char* serial) {
  sim::NorvaneConfig config;
  config.serial = serial;
  return config;
}

TEST_F(DialogFixture, DeviceEventsDuringTheFirstScanAreScannedInsideIt) {
  WriteImage(folder.Path() / "image.bin", {.payload = RandomBytes(2000, 3)});
  const std::size_t first = bus.Attach(WithSerial("FIRST"));
  // the first device leaves while the start-up check waits for it, and another one arrives
  bus.HoldRepliesTo(CMD_CHECK_IMAGE);
  std::size_t second = 0;
  auto seen = std::make_shared<std::atomic<bool>>(false);
  bus.SetReportHook([&, seen](bool hostToDevice, std::span<const std::uint8_t> r) {
    if (!hostToDevice || r[0] != REPORT_ID_COMMAND || r[1] != CMD_CHECK_IMAGE) return;
    if (seen->exchange(true)) return;
    bus.Detach(first);
    window.Headless().PostTask([&] {
      bus.ReleaseHeldReplies();
      second = bus.Attach(WithSerial("SECOND"));
    });
  });
  dialog = std::make_unique<ui::CFirmlinkDlg>(*link, bus, window, "firmlink");
  std::thread closer([this] {
    if (window.Headless().WaitIdle())
      window.Loop().Post(platform::Message{platform::MessageKind::kClose});
  });
  dialog->DoModal();
  closer.join();
  bus.SetReportHook({});

  EXPECT_EQ(Item(ui::IDC_SERIAL_NUMBER).Text(), "SECOND");
  EXPECT_EQ(Item(ui::IDC_DEVICE_STATUS).Text(), texts::kNorvaneConnected);
  EXPECT_EQ(link->DeviceCount, 1);
  EXPECT_EQ(bus.Snapshot(second).Counts().identify, 1U);
  EXPECT_EQ(bus.Snapshot(second).Counts().check, 1U);
}

// The modal loop must not start then: it would wait for a close that has already come.
TEST_F(DialogFixture, ACloseDuringTheFirstScanEndsTheDialogBeforeItsLoop) {
  WriteImage(folder.Path() / "image.bin", {.payload = RandomBytes(2000, 3)});
  const std::size_t device = bus.Attach({});
  InsideWaitFor(CMD_CHECK_IMAGE, {platform::Message{platform::MessageKind::kClose}});
  dialog = std::make_unique<ui::CFirmlinkDlg>(*link, bus, window, "firmlink");

  EXPECT_EQ(dialog->DoModal(), platform::IDCANCEL);
  EXPECT_TRUE(dialog->Ended());
  EXPECT_EQ(link->Closing, 1);
  EXPECT_EQ(bus.Snapshot(device).Counts().check, 1U);
}

}  // namespace
}  // namespace firmlink::test
