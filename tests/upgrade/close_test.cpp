// The window closed in each of the dialog's waits: the leave report is the device's last word,
// and the handler that waited returns at once instead of waiting out its count: the leave report
// took the place of whatever it waited an answer to.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "platform/message.h"
#include "tests/upgrade/upgrade_fixture.h"
#include "upgrade/upgrade_texts.h"

namespace firmlink::test {
namespace {

using platform::Message;
using platform::MessageKind;

constexpr std::size_t kBlock = 1008;
constexpr std::uint32_t kBlocks = 6;  // the transfer sends 7 data reports

enum class Where : std::uint8_t {
  kSearchCheck,
  kBrowseCheck,
  kUpgradeCheck,
  kStartWait,
  kFirstBlock,
  kMiddleBlock,
  kLastBlock,
};

struct CloseCase {
  const char* name;
  Where where;
  std::uint8_t command;  // the command report whose wait takes the close in
  std::uint32_t report;  // or the data report after which it is posted, from 1
};

void PrintTo(const CloseCase& c, std::ostream* os) {
  *os << c.name;
}

// Every report the host sent, in order, as its id and (for command reports) its command.
struct SentLog {
  std::mutex mutex;
  std::vector<std::string> sent;
  std::promise<void> leaveReceived;
  std::once_flag leaveOnce;
};

class CloseInWait : public UpgradeFixture, public ::testing::WithParamInterface<CloseCase> {
 protected:
  // Posts the close when the device receives the case's report. A command's reply is held for
  // good, as if the leave report had taken the command's place: its wait must end by the close,
  // not by its count, which is cut to a few seconds so that a wait that ignores the close fails.
  void CloseWhenReceived(const CloseCase& c) {
    if (c.command != 0) bus.HoldRepliesTo(c.command);
    ScaleDown(waits,
              {WaitUse::kCheckAfterSearch, WaitUse::kCheckAfterBrowse, WaitUse::kCheckAtUpgrade,
               WaitUse::kTransferStart},
              2'000'000);
    auto seen = std::make_shared<std::atomic<std::uint32_t>>(0);
    platform::HeadlessMessageLoop& loop = window.Headless();
    SentLog& log = sent;
    bus.SetReportHook([=, &loop, &log](bool hostToDevice, std::span<const std::uint8_t> r) {
      if (!hostToDevice || r.size() < 2) return;
      const bool command = r[0] == REPORT_ID_COMMAND;
      {
        const std::lock_guard lock(log.mutex);
        log.sent.push_back(command ? "command " + std::to_string(r[1]) : "data");
      }
      if (command && r[1] == CMD_LEAVE) {
        std::call_once(log.leaveOnce, [&] { log.leaveReceived.set_value(); });
      }
      const bool at = c.command != 0 ? command && r[1] == c.command
                                     : r[0] == REPORT_ID_DATA && ++*seen == c.report;
      if (!at) return;
      loop.Post(Message{MessageKind::kClose});
    });
  }

  SentLog sent;
};

TEST_P(CloseInWait, EndsTheWaitAndSendsNothingAfterTheLeaveReport) {
  const CloseCase& c = GetParam();
  const TestImage image{.payload = RandomBytes(kBlocks * kBlock, 9)};
  switch (c.where) {
    case Where::kSearchCheck:
      CloseWhenReceived(c);
      OpenWithImage({}, image);
      break;
    case Where::kBrowseCheck: {
      device = bus.Attach({});
      Open();
      const auto path = folder.Path() / "picked.bin";
      WriteImage(path, image);
      window.QueueFileDialogAnswer(path.string());
      CloseWhenReceived(c);
      Click(ui::IDC_BROWSE);
      break;
    }
    default:
      OpenWithImage({}, image);
      CloseWhenReceived(c);
      Click(ui::IDC_UPGRADE);
      break;
  }

  EXPECT_TRUE(dialog->Ended());
  ASSERT_EQ(sent.leaveReceived.get_future().wait_for(kGenerous), std::future_status::ready);
  // the writer has taken the leave report, and nothing was built over it or staged after it
  EXPECT_EQ(link->OutputReport.Get(1), CMD_LEAVE);
  EXPECT_EQ(link->SendPending.load(), 0U);
  const std::lock_guard lock(sent.mutex);
  ASSERT_FALSE(sent.sent.empty());
  EXPECT_EQ(sent.sent.back(), "command " + std::to_string(CMD_LEAVE));
  EXPECT_EQ(std::count(sent.sent.begin(), sent.sent.end(), sent.sent.back()), 1);
  if (c.where == Where::kUpgradeCheck) {
    EXPECT_EQ(bus.Snapshot(device).Counts().start, 0U);
  }
  // a wait that ran out would have shown its time-out with the error sound
  EXPECT_EQ(std::ranges::count(window.Beeps(), platform::BeepKind::kError), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, CloseInWait,
    ::testing::Values(CloseCase{"SearchCheck", Where::kSearchCheck, CMD_CHECK_IMAGE, 0},
                      CloseCase{"BrowseCheck", Where::kBrowseCheck, CMD_CHECK_IMAGE, 0},
                      CloseCase{"UpgradeCheck", Where::kUpgradeCheck, CMD_CHECK_IMAGE, 0},
                      CloseCase{"StartWait", Where::kStartWait, CMD_START_TRANSFER, 0},
                      CloseCase{"FirstBlock", Where::kFirstBlock, 0, 1},
                      CloseCase{"MiddleBlock", Where::kMiddleBlock, 0, kBlocks / 2},
                      CloseCase{"LastBlock", Where::kLastBlock, 0, kBlocks + 1}),
    [](const auto& p) { return std::string(p.param.name); });

// Inside the Cancel handler's pump, a request to start a check or an upgrade is refused. A Cancel
// clicked as the last report went out runs once the upgrade has ended; had an Enter queued behind
// it run in its pump, a whole second upgrade would have run before the cancel's message.
class NestedInCancel : public UpgradeFixture, public ::testing::WithParamInterface<int> {};

TEST_P(NestedInCancel, IsRefusedWithTheErrorSound) {
  OpenWithImage({}, {.payload = RandomBytes(kBlocks * kBlock, 10)});
  const int request = GetParam();
  platform::HeadlessMessageLoop& loop = window.Headless();
  auto seen = std::make_shared<std::atomic<std::uint32_t>>(0);
  bus.SetReportHook([seen, request, &loop](bool hostToDevice, std::span<const std::uint8_t> r) {
    if (!hostToDevice || r.empty() || r[0] != REPORT_ID_DATA || ++*seen != kBlocks + 1) return;
    loop.Post(Message::Command(ui::IDC_CANCEL_UPGRADE));
    loop.Post(Message::Command(request));
  });
  Mark();
  Click(ui::IDC_UPGRADE);

  const sim::NorvaneCounts counts = bus.Snapshot(device).Counts();
  EXPECT_EQ(counts.start, 1U);
  EXPECT_EQ(counts.check, 2U);
  EXPECT_EQ(counts.transfersCompleted, 1U);
  EXPECT_EQ(MessageText(), texts::kUpgradeDiscontinued);
  EXPECT_EQ(NewBeeps(),
            (std::vector<platform::BeepKind>{platform::BeepKind::kOk, platform::BeepKind::kError}));
  const auto dialogs = std::ranges::count_if(window.Events(), [](const platform::PromptEvent& e) {
    return e.kind == platform::PromptEvent::Kind::kFileDialog;
  });
  EXPECT_EQ(dialogs, 0);
}

INSTANTIATE_TEST_SUITE_P(Requests, NestedInCancel,
                         ::testing::Values(platform::IDOK, ui::IDC_UPGRADE, ui::IDC_BROWSE),
                         [](const auto& p) {
                           switch (p.param) {
                             case platform::IDOK:
                               return std::string("Enter");
                             case ui::IDC_UPGRADE:
                               return std::string("Upgrade");
                             default:
                               return std::string("Browse");
                           }
                         });

}  // namespace
}  // namespace firmlink::test
