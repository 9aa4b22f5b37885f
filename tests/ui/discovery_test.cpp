// The scan: its outcomes, its rescans on device events and its nesting inside a pumping wait.
#include <gtest/gtest.h>

#include <span>
#include <utility>
#include <vector>

#include "image/selection_texts.h"
#include "link/discovery.h"
#include "link/link_texts.h"
#include "platform/message.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/control_table.h"

namespace firmlink::test {
namespace {

using platform::BeepKind;
using ui::Created;

// The default product id is one that ClassifyPath matches. The tests pass 0x5720 for the other
// matching product and 0x5751 for one of the same vendor that is reported as incompatible.
sim::NorvaneConfig Norvane(std::uint16_t productId = 0x5750) {
  sim::NorvaneConfig config;
  config.productId = productId;
  return config;
}

// A holder id makes the scan find the device without being able to open it, so its row expects a
// DeviceCount of 1 together with a closed handle.
sim::NorvaneConfig HeldByAnotherRun() {
  sim::NorvaneConfig config;
  config.heldBy = 4242;
  return config;
}

// Such a device can be opened but leaves the identify command unanswered, so its row expects an
// open handle with DeviceReady still 0.
sim::NorvaneConfig NotInUpgradeMode() {
  sim::NorvaneConfig config;
  config.upgradeMode = false;
  return config;
}

// One row of the scan table: the devices to attach, in that order, and then what the window and
// the link state must hold once the dialog is open. Rows are filled by position, so a field added
// anywhere but at the end shifts the values of every row below.
struct ScanCase {
  const char* name;
  std::vector<sim::NorvaneConfig> devices;
  std::string message;
  std::string status;
  std::string serial;
  std::string version;
  bool controlsOn;  // Browse and PathEdit; Upgrade stays off with no image in the folder
  std::vector<std::string> boxes;
  // Compared as a whole list, so an empty list demands silence and a second beep fails the row.
  std::vector<BeepKind> beeps;
  // Set only when a device has been identified. It is separate from deviceCount, which also counts
  // matching devices that could not be used: a held device gives 0 ready and 1 counted, two
  // matching ones give 1 and 2, and an incompatible one gives 0 and 0.
  std::uint8_t deviceReady;
  std::uint8_t deviceCount;
  // An open handle does not imply a ready device: NotInUpgradeMode expects it open with
  // deviceReady 0.
  bool handleOpen;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of ScanCase. Without it a failing row would be printed as raw bytes instead of its name.
void PrintTo(const ScanCase& c, std::ostream* os) {
  *os << c.name;
}

// GoogleTest builds a new fixture object for each row, so no row sees the devices or window events
// of another.
class ScanOutcome : public DialogFixture, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(ScanOutcome, LeavesTheWindowAsTheOutcomeSays) {
  const ScanCase& c = GetParam();
  // The devices are attached before Open, so the scan made while the dialog opens finds them and
  // the test needs no pump of its own.
  for (const auto& device : c.devices) {
    bus.Attach(device);
    // a silent device's identify wait is meant to run out
    if (!device.upgradeMode) ScaleWaits({WaitUse::kIdentify});
  }
  Open();

  EXPECT_EQ(MessageText(), c.message);
  EXPECT_EQ(Item(ui::IDC_DEVICE_STATUS).Text(), c.status);
  EXPECT_EQ(Item(ui::IDC_SERIAL_NUMBER).Text(), c.serial);
  EXPECT_EQ(Item(ui::IDC_DEVICE_VERSION).Text(), c.version);
  EXPECT_EQ(Item(ui::IDC_BROWSE).Enabled(), c.controlsOn);
  EXPECT_EQ(Created(Created::kPathEdit).Enabled(), c.controlsOn);
  EXPECT_FALSE(Item(ui::IDC_UPGRADE).Enabled());
  EXPECT_FALSE(Item(ui::IDC_CANCEL_UPGRADE).Enabled());
  EXPECT_EQ(window.Boxes(), c.boxes);
  EXPECT_EQ(window.Beeps(), c.beeps);
  EXPECT_EQ(link->DeviceReady, c.deviceReady);
  EXPECT_EQ(link->DeviceCount, c.deviceCount);
  EXPECT_EQ(link->DeviceHandle.IsOpen(), c.handleOpen);
  // the box comes before its beep
  if (!c.boxes.empty()) {
    // The one row with a box also expects exactly one beep, so a beep as the last event proves
    // that the box came first.
    EXPECT_EQ(window.Events().back().kind, platform::PromptEvent::Kind::kBeep);
  }
}

// The message for an identified device while the folder holds no image. With an image that has
// been checked the message is kUpgradePrompt instead, as the last test in this file expects.
const std::string kReady(texts::kUpgradeQuestion);
const std::string kNone(texts::kDeviceNotConnected);
const std::string kConnected(texts::kNorvaneConnected);

// Rows worth reading in pairs: TwoMatching still uses a device but adds a box and an error beep,
// while MatchingAndIncompatible attaches the incompatible device first and expects it to be passed
// over in silence, with a count of 1. The incompatible message therefore appears only when nothing
// matches. The lambda turns each name into part of the test name, so names must be unique and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(Scan, ScanOutcome,
                         ::testing::Values(ScanCase{"NoDevice",
                                                    {},
                                                    kNone,
                                                    "Not connected",
                                                    "",
                                                    "",
                                                    false,
                                                    {},
                                                    {BeepKind::kError},
                                                    0,
                                                    0,
                                                    false},
                                           ScanCase{"IncompatibleOnly",
                                                    {Norvane(0x5751)},
                                                    std::string(texts::kIncompatibleHardware),
                                                    "Not connected",
                                                    "",
                                                    "",
                                                    false,
                                                    {},
                                                    {BeepKind::kError},
                                                    0,
                                                    0,
                                                    false},
                                           ScanCase{"NotInUpgradeMode",
                                                    {NotInUpgradeMode()},
                                                    std::string(texts::kNotInUpgradeMode),
                                                    kConnected,
                                                    "",
                                                    "",
                                                    false,
                                                    {},
                                                    {BeepKind::kError},
                                                    0,
                                                    1,
                                                    true},
                                           // no identify wait: nothing was sent to answer
                                           ScanCase{"HeldByAnotherRun",
                                                    {HeldByAnotherRun()},
                                                    std::string(texts::kDeviceHeld),
                                                    kConnected,
                                                    "",
                                                    "",
                                                    false,
                                                    {},
                                                    {BeepKind::kError},
                                                    0,
                                                    1,
                                                    false},
                                           ScanCase{"Identified",
                                                    {Norvane()},
                                                    kReady,
                                                    kConnected,
                                                    "NV00000001",
                                                    "01.00.00",
                                                    true,
                                                    {},
                                                    {},
                                                    1,
                                                    1,
                                                    true},
                                           ScanCase{"OtherProduct",
                                                    {Norvane(0x5720)},
                                                    kReady,
                                                    kConnected,
                                                    "NV00000001",
                                                    "01.00.00",
                                                    true,
                                                    {},
                                                    {},
                                                    1,
                                                    1,
                                                    true},
                                           ScanCase{"TwoMatching",
                                                    {Norvane(), Norvane()},
                                                    kReady,
                                                    kConnected,
                                                    "NV00000001",
                                                    "01.00.00",
                                                    true,
                                                    {std::string(texts::kMultipleDevices)},
                                                    {BeepKind::kError},
                                                    1,
                                                    2,
                                                    true},
                                           ScanCase{"MatchingAndIncompatible",
                                                    {Norvane(0x5751), Norvane()},
                                                    kReady,
                                                    kConnected,
                                                    "NV00000001",
                                                    "01.00.00",
                                                    true,
                                                    {},
                                                    {},
                                                    1,
                                                    1,
                                                    true}),
                         [](const auto& p) { return std::string(p.param.name); });

// An unreadable description changes only the status text. The device is still identified, so
// DeviceReady must reach 1 just as for a device with a readable name.
TEST_F(DialogFixture, ADeviceWithoutDescriptionIsUsedUnderItsPlaceholderName) {
  sim::NorvaneConfig config;
  config.descriptionReadable = false;
  bus.Attach(config);
  Open();
  EXPECT_EQ(Item(ui::IDC_DEVICE_STATUS).Text(), texts::kNoDescription);
  EXPECT_EQ(link->DeviceReady, 1);
}

// A wrong product counts as incompatible only under the expected vendor: vid_0483 with pid_5751 is
// kIncompatible, while vid_046d is kUnrelated even with the matching pid_5750. The upper-case path
// holds matching ids and still comes out as kUnrelated, so such a device would be passed over
// without the incompatible message.
TEST(ClassifyPath, IsCaseSensitive) {
  EXPECT_EQ(ClassifyPath("hid#vid_0483&pid_5750#1"), PathMatch::kMatch);
  EXPECT_EQ(ClassifyPath("hid#vid_0483&pid_5720#1"), PathMatch::kMatch);
  EXPECT_EQ(ClassifyPath("hid#vid_0483&pid_5751#1"), PathMatch::kIncompatible);
  EXPECT_EQ(ClassifyPath("hid#VID_0483&PID_5750#1"), PathMatch::kUnrelated);
  EXPECT_EQ(ClassifyPath("hid#vid_046d&pid_5750#1"), PathMatch::kUnrelated);
}

// A change on the bus is acted on when the loop is pumped, so each Attach or Detach is followed by
// PumpPending before the window is looked at.
TEST_F(DialogFixture, ArrivalAndRemovalRescan) {
  Open();
  ASSERT_EQ(MessageText(), texts::kDeviceNotConnected);

  const std::size_t device = bus.Attach(Norvane());
  window.Loop().PumpPending();
  EXPECT_EQ(MessageText(), texts::kUpgradeQuestion);
  EXPECT_EQ(Item(ui::IDC_SERIAL_NUMBER).Text(), "NV00000001");

  // Removal must also undo what identification left behind: the serial number is cleared and the
  // handle closed, so nothing of the departed device stays in use.
  bus.Detach(device);
  window.Loop().PumpPending();
  EXPECT_EQ(MessageText(), texts::kDeviceNotConnected);
  EXPECT_EQ(Item(ui::IDC_SERIAL_NUMBER).Text(), "");
  EXPECT_FALSE(link->DeviceHandle.IsOpen());
}

// The device stays attached throughout, so a message that still says not connected shows that no
// rescan ran, and the last event shows that one would have found it.
TEST_F(DialogFixture, IgnoresDeviceEventsDuringATransferAndEventsOfOtherKinds) {
  Open();
  bus.Attach(Norvane());
  // Set after Attach but before the pump, because the flag counts at the time the event is
  // handled. The event is dropped rather than kept for later: clearing the flag below does not
  // bring the scan back.
  link->TransferActive = 1;
  window.Loop().PumpPending();
  EXPECT_EQ(MessageText(), texts::kDeviceNotConnected);

  link->TransferActive = 0;
  // Each of these two events is wrong in one part only. The first is an arrival, but of a volume;
  // the second concerns a device interface, but its event code 0x0007 is not an arrival. Both
  // parts have to fit before a rescan starts.
  Send(platform::Message::DeviceChange(platform::DBT_DEVICEARRIVAL, platform::DBT_DEVTYP_VOLUME));
  Send(platform::Message::DeviceChange(0x0007, platform::DBT_DEVTYP_DEVICEINTERFACE));
  EXPECT_EQ(MessageText(), texts::kDeviceNotConnected);

  // With both parts right and no transfer active, the same handler now rescans and finds the
  // device attached at the start.
  Send(platform::Message::DeviceChange(platform::DBT_DEVICEARRIVAL,
                                       platform::DBT_DEVTYP_DEVICEINTERFACE));
  EXPECT_EQ(MessageText(), texts::kUpgradeQuestion);
}

// The check's wait pumps messages, so a handler can run while the outer scan is still on the
// stack. This test fixes what happens then: the inner scan is neither refused nor put off.
TEST_F(DialogFixture, AnArrivalDuringACheckRunsAWholeScanInsideIt) {
  const std::size_t device = bus.Attach({});
  // The image in the folder is what takes the scan on from identify to check. Without it no check
  // command would be sent, and the hook below would have no wait to act in.
  WriteImage(folder.Path() / "only.bin", {.payload = RandomBytes(100, 1)});
  // an interface arrives once the first check is on the wire; its message runs at the next pump,
  // where the check's answer is let go first, as a device that answers at once would have it
  InsideWaitFor(CMD_CHECK_IMAGE, {}, [this] {
    window.Loop().Post(platform::Message::DeviceChange(platform::DBT_DEVICEARRIVAL,
                                                       platform::DBT_DEVTYP_DEVICEINTERFACE));
  });
  Open();

  std::vector<std::uint8_t> commands;
  const sim::Norvane norvane = bus.Snapshot(device);
  // The record holds traffic in both directions, so the device's replies are filtered out. Byte 0
  // of a report is its id and byte 1 the command; no transfer runs here, so there are no data
  // reports to tell apart.
  for (const auto& record : norvane.Reports()) {
    if (record.direction == sim::Direction::kHostToDevice) commands.push_back(record.bytes[1]);
  }
  // outer identify and check, then the inner scan's identify and check, before the outer ends
  const std::vector<std::uint8_t> expected = {CMD_IDENTIFY, CMD_CHECK_IMAGE, CMD_IDENTIFY,
                                              CMD_CHECK_IMAGE};
  // Comparing the whole list also rules out extra traffic: the outer scan must not send another
  // command after the inner one has returned.
  EXPECT_EQ(commands, expected);
  EXPECT_EQ(MessageText(), texts::kUpgradePrompt);
}

}  // namespace
}  // namespace firmlink::test
