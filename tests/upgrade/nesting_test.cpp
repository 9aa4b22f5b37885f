// What runs inside the waits that let window messages run: requests for a second check or upgrade
// are refused, device events during an upgrade become one rescan after it, and a cancel made
// before the transfer starts is kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "image/selection_texts.h"
#include "link/link_texts.h"
#include "platform/message.h"
#include "tests/upgrade/upgrade_fixture.h"
#include "upgrade/upgrade_texts.h"

namespace firmlink::test {
namespace {

using platform::BeepKind;
using platform::Message;
using ui::Created;

const std::string kCompleted(texts::kUpgradeCompleted);
const std::string kDiscontinued(texts::kUpgradeDiscontinued);
const std::string kFailedSentence =
    "Device \"NV00000001\" was failed to upgraded from version \"01.00.00\" to \"02.00.00\".";

const Message kArrival =
    Message::DeviceChange(platform::DBT_DEVICEARRIVAL, platform::DBT_DEVTYP_DEVICEINTERFACE);
const Message kRemoval =
    Message::DeviceChange(platform::DBT_DEVICEREMOVECOMPLETE, platform::DBT_DEVTYP_DEVICEINTERFACE);

// The waits that pump, each entered the way a user enters it.
enum class Wait : std::uint8_t { kSearchCheck, kBrowseCheck, kUpgradeCheck, kStart };

struct RequestCase {
  const char* name;
  Wait wait;
  Message request;
};

void PrintTo(const RequestCase& c, std::ostream* os) {
  *os << c.name;
}

class NestedRequest : public UpgradeFixture, public ::testing::WithParamInterface<RequestCase> {};

// Upgrade and Browse are enabled and Enter is always handled during these waits; had the request
// run, it would have sent a second check or a whole transfer inside the first.
TEST_P(NestedRequest, IsRefusedWithTheErrorSound) {
  const RequestCase& c = GetParam();
  const TestImage image{.payload = RandomBytes(1500, 4)};
  const std::vector<Message> request{c.request};
  std::uint32_t checks = 1;
  std::uint32_t starts = 0;
  switch (c.wait) {
    case Wait::kSearchCheck:
      InsideWaitFor(CMD_CHECK_IMAGE, request);
      OpenWithImage({}, image);
      break;
    case Wait::kBrowseCheck: {
      device = bus.Attach({});
      Open();
      const auto path = folder.Path() / "picked.bin";
      WriteImage(path, image);
      window.QueueFileDialogAnswer(path.string());
      InsideWaitFor(CMD_CHECK_IMAGE, request);
      Click(ui::IDC_BROWSE);
      break;
    }
    case Wait::kUpgradeCheck:
    case Wait::kStart:
      OpenWithImage({}, image);
      InsideWaitFor(c.wait == Wait::kStart ? CMD_START_TRANSFER : CMD_CHECK_IMAGE, request);
      Mark();
      Click(ui::IDC_UPGRADE);
      checks = 2;
      starts = 1;
      break;
  }

  const sim::NorvaneCounts counts = bus.Snapshot(device).Counts();
  EXPECT_EQ(counts.check, checks);
  EXPECT_EQ(counts.start, starts);
  EXPECT_EQ(window.Beeps().back(), starts == 1 ? BeepKind::kOk : BeepKind::kError);
  EXPECT_EQ(std::ranges::count(window.Beeps(), BeepKind::kError), 1);
  // the file dialog was opened by the Browse case's own click only
  const auto dialogs = std::ranges::count_if(window.Events(), [](const platform::PromptEvent& e) {
    return e.kind == platform::PromptEvent::Kind::kFileDialog;
  });
  EXPECT_EQ(dialogs, c.wait == Wait::kBrowseCheck ? 1 : 0);
  if (starts == 1) {
    EXPECT_EQ(MessageText(), kCompleted);
    EXPECT_EQ(counts.transfersCompleted, 1U);
  } else {
    EXPECT_EQ(MessageText(), texts::kUpgradePrompt);
    EXPECT_TRUE(Item(ui::IDC_UPGRADE).Enabled());
  }
  EXPECT_EQ(link->UpgradeRunning, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, NestedRequest,
    ::testing::Values(
        RequestCase{"UpgradeInSearchCheck", Wait::kSearchCheck, Message::Command(ui::IDC_UPGRADE)},
        RequestCase{"EnterInSearchCheck", Wait::kSearchCheck, Message::Command(platform::IDOK)},
        RequestCase{"BrowseInSearchCheck", Wait::kSearchCheck, Message::Command(ui::IDC_BROWSE)},
        RequestCase{"UpgradeInBrowseCheck", Wait::kBrowseCheck, Message::Command(ui::IDC_UPGRADE)},
        RequestCase{"EnterInBrowseCheck", Wait::kBrowseCheck, Message::Command(platform::IDOK)},
        RequestCase{"BrowseInBrowseCheck", Wait::kBrowseCheck, Message::Command(ui::IDC_BROWSE)},
        RequestCase{"UpgradeInUpgradeCheck", Wait::kUpgradeCheck,
                    Message::Command(ui::IDC_UPGRADE)},
        RequestCase{"EnterInUpgradeCheck", Wait::kUpgradeCheck, Message::Command(platform::IDOK)},
        RequestCase{"BrowseInUpgradeCheck", Wait::kUpgradeCheck, Message::Command(ui::IDC_BROWSE)},
        RequestCase{"EnterInStartWait", Wait::kStart, Message::Command(platform::IDOK)}),
    [](const auto& p) { return std::string(p.param.name); });

// Device events that the upgrade's pumps take in, in each of its phases.
enum class Phase : std::uint8_t { kCheck, kStart, kBlocks };

class DeferredRescan : public UpgradeFixture, public ::testing::WithParamInterface<Phase> {};

TEST_P(DeferredRescan, FollowsTheUpgradeOnceForAllEventsOfIt) {
  const TestImage image{.payload = RandomBytes(3000, 5)};
  OpenWithImage({}, image);
  const std::vector<Message> events{kArrival, kRemoval, kArrival};
  switch (GetParam()) {
    case Phase::kCheck:
      InsideWaitFor(CMD_CHECK_IMAGE, events);
      break;
    case Phase::kStart:
      InsideWaitFor(CMD_START_TRANSFER, events);
      break;
    case Phase::kBlocks:
      // taken in by the pump at the start of the next pass, while the transfer runs
      PostAtDataReport(1, kRemoval);
      break;
  }
  Click(ui::IDC_UPGRADE);

  const sim::NorvaneCounts counts = bus.Snapshot(device).Counts();
  EXPECT_EQ(counts.transfersCompleted, 1U);
  // the first scan's and one more, after the upgrade
  EXPECT_EQ(counts.identify, 2U);
  EXPECT_EQ(link->DeviceChangeDeferred, 0);
  EXPECT_TRUE(
      Shown(Created::kLastStatusEdit).starts_with("Device \"NV00000001\" was successfully"));
}

INSTANTIATE_TEST_SUITE_P(Upgrade, DeferredRescan,
                         ::testing::Values(Phase::kCheck, Phase::kStart, Phase::kBlocks),
                         [](const auto& p) {
                           switch (p.param) {
                             case Phase::kCheck:
                               return std::string("InTheCheck");
                             case Phase::kStart:
                               return std::string("InTheStartWait");
                             case Phase::kBlocks:
                               break;
                           }
                           return std::string("InTheBlockLoop");
                         });

TEST_F(UpgradeFixture, ADeviceUnpluggedDuringTheUpgradeIsShownGoneAfterIt) {
  OpenWithImage({}, {.payload = RandomBytes(3000, 6)});
  // the device leaves as the start report reaches it; the user then gives up
  InsideWaitFor(CMD_START_TRANSFER, {}, [this] {
    bus.Detach(device);
    window.Loop().Post(Message::Command(ui::IDC_CANCEL_UPGRADE));
  });
  Click(ui::IDC_UPGRADE);

  EXPECT_EQ(Shown(Created::kLastStatusEdit), kFailedSentence);
  EXPECT_EQ(Item(ui::IDC_DEVICE_STATUS).Text(), texts::kNotConnected);
  EXPECT_EQ(MessageText(), texts::kDeviceNotConnected);
  EXPECT_EQ(Switched(), (Switches{false, false, false, false}));
  EXPECT_FALSE(link->DeviceHandle.IsOpen());
}

TEST_F(UpgradeFixture, ACancelDuringTheUpgradeCheckEndsItBeforeAnyDataReport) {
  OpenWithImage({}, {.payload = RandomBytes(3000, 7)});
  InsideWaitFor(CMD_CHECK_IMAGE, {Message::Command(ui::IDC_CANCEL_UPGRADE)});
  Mark();
  Click(ui::IDC_UPGRADE);

  const sim::NorvaneCounts counts = bus.Snapshot(device).Counts();
  EXPECT_EQ(counts.start, 0U);
  EXPECT_EQ(counts.data, 0U);
  EXPECT_EQ(MessageText(), kDiscontinued);
  EXPECT_EQ(Switched(), (Switches{false, false, false, true}));
  EXPECT_EQ(Shown(Created::kLastStatusEdit), kFailedSentence);
  EXPECT_EQ(NewBeeps(), std::vector<BeepKind>{});
  EXPECT_EQ(link->CancelRequested, 1);
}

}  // namespace
}  // namespace firmlink::test
