// Upgrades that do not succeed: refusals before the transfer starts, a device that stops answering,
// fails or keeps asking for repeats, and a transfer abandoned by Cancel or by closing the window.
// None of them may ever report success.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "image/image_texts.h"
#include "image/selection_texts.h"
#include "platform/message.h"
#include "tests/upgrade/filtered_bus.h"
#include "tests/upgrade/upgrade_fixture.h"
#include "upgrade/block_transfer.h"
#include "upgrade/upgrade_texts.h"

namespace firmlink::test {
namespace {

namespace fs = std::filesystem;
using platform::BeepKind;
using platform::Message;
using ui::Created;

constexpr std::size_t kBlock = 1008;

const std::string kVerdictShown(texts::kUpgradeVerdict);
const std::string kUpgrading(texts::kUpgrading);
const std::string kCommunicationError(texts::kCommunicationError);
const std::string kUploadFailed(texts::kUploadFailed);
const std::string kDiscontinued(texts::kUpgradeDiscontinued);
const std::string kFailedSentence =
    "Device \"NV00000001\" was failed to upgraded from version \"01.00.00\" to \"02.00.00\".";

// What a test does between opening the dialog and clicking Upgrade.
using Step = std::function<void(const fs::path& image)>;

// Answers the second image check (the upgrade's) with a status that ends no wait.
AnswerFilter SilenceSecondCheck() {
  auto checks = std::make_shared<int>(0);
  return [checks](std::uint8_t id, std::uint8_t command, std::span<std::uint8_t> answer) {
    if (id == REPORT_ID_COMMAND && command == CMD_CHECK_IMAGE && ++*checks == 2) answer[1] = 0;
  };
}

// Refusals before the transfer starts: they never touch the last status or the transfer flags.
struct RefusalCase {
  const char* name;
  sim::NorvaneConfig config;
  std::size_t payloadBytes;
  std::vector<WaitUse> scaled;
  std::function<AnswerFilter()> makeFilter;  // empty: the plain simulated bus
  Step beforeClick;
  std::string message;
  bool upgradeOn;  // afterwards
  std::uint32_t checks;
  std::optional<int> barMax;  // the bar's new range when the payload was measured
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

class Refusal : public UpgradeFixture, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, StopsBeforeTheTransferWithItsMessageAndABeep) {
  const RefusalCase& c = GetParam();
  const fs::path image = folder.Path() / "image.bin";
  WriteImage(image, {.payload = RandomBytes(c.payloadBytes, 2)});
  device = bus.Attach(c.config);
  ScaleWaitsFor(c.scaled);
  std::future<void> checksIn = WhenDevicesHaveReceived(
      [](std::span<const std::uint8_t> r) { return IsCommand(r, CMD_CHECK_IMAGE); }, c.checks);
  FilteredBus filtered(bus, c.makeFilter ? c.makeFilter() : AnswerFilter{});
  if (c.makeFilter) {
    OpenOn(filtered);
  } else {
    Open();
  }
  if (c.beforeClick) c.beforeClick(image);
  Mark();
  Click(ui::IDC_UPGRADE);
  ASSERT_EQ(checksIn.wait_for(kGenerous), std::future_status::ready);

  EXPECT_EQ(MessageText(), c.message);
  EXPECT_EQ(NewBeeps(), std::vector<BeepKind>{BeepKind::kError});
  EXPECT_EQ(Item(ui::IDC_UPGRADE).Enabled(), c.upgradeOn);
  EXPECT_TRUE(Item(ui::IDC_BROWSE).Enabled());
  EXPECT_FALSE(Item(ui::IDC_CANCEL_UPGRADE).Enabled());
  EXPECT_EQ(Shown(Created::kLastStatusEdit), texts::kNoLastStatus);
  EXPECT_EQ(link->TransferActive, 0);
  EXPECT_EQ(link->UpgradeRunning, 0);
  if (c.barMax) {
    EXPECT_EQ(Created(Created::kProgressBar).Progress().max, *c.barMax);
    EXPECT_EQ(Created(Created::kProgressBar).Progress().pos, 0);
  }
  const sim::NorvaneCounts counts = bus.Snapshot(device).Counts();
  EXPECT_EQ(counts.check, c.checks);
  EXPECT_EQ(counts.start, 0U);
}

sim::NorvaneConfig Silent() {
  sim::NorvaneConfig config;
  config.noCheckAnswer = true;
  return config;
}

INSTANTIATE_TEST_SUITE_P(
    Upgrade, Refusal,
    ::testing::Values(
        RefusalCase{"FileGone",
                    {},
                    100,
                    {},
                    {},
                    [](const fs::path& image) { fs::remove(image); },
                    kFileNotFoundText,
                    false,
                    1,
                    std::nullopt},
        RefusalCase{"FileReplacedByAFolder",
                    {},
                    100,
                    {},
                    {},
                    [](const fs::path& image) {
                      fs::remove(image);
                      fs::create_directory(image);
                    },
                    kFileNotValidText,
                    false,
                    1,
                    std::nullopt},
        // the search's check timed out and left the device not ready; the scan left Upgrade on
        RefusalCase{"DeviceNotReady",
                    Silent(),
                    100,
                    {WaitUse::kCheckAfterSearch},
                    {},
                    {},
                    std::string(texts::kResetDeviceFirst),
                    true,
                    1,
                    std::nullopt},
        RefusalCase{"CheckAtUpgradeUnanswered",
                    {},
                    100,
                    {WaitUse::kCheckAtUpgrade},
                    SilenceSecondCheck,
                    {},
                    std::string(texts::kResetDeviceFirst),
                    true,
                    2,
                    std::nullopt},
        // a refused payload leaves Upgrade as the check left it, and the bar emptied
        RefusalCase{"EmptyPayload", {}, 0, {}, {}, {}, kEmptyFileText, true, 2, 1},
        RefusalCase{
            "PayloadTooLarge", {}, 1'024'001, {}, {}, {}, kFileTooLargeText, true, 2, 1016}),
    [](const auto& p) { return std::string(p.param.name); });

// Failures once the start report is staged: each shows its message and beep where it arises and
// ends with the failure sentence.
struct FailureCase {
  const char* name;
  sim::NorvaneConfig config;
  std::vector<WaitUse> scaled;
  AnswerFilter filter;
  std::vector<std::string> messages;  // from the click on
  std::vector<BeepKind> beeps;
  std::uint32_t dataReports;
  // The scaled block wait runs out only after the device's late answer has landed.
  bool answerLandsFirst;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

class Failure : public UpgradeFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(Failure, ShowsItsMessageAndTheFailureSentence) {
  const FailureCase& c = GetParam();
  // more blocks than the repeats it takes to give up, so no row completes the device's transfer
  WriteImage(folder.Path() / "image.bin", {.payload = RandomBytes(20 * kBlock + 10, 6)});
  device = bus.Attach(c.config);
  ScaleWaitsFor(c.scaled);
  // a read that begins after a data report's answer was read means that answer is stored
  auto answered = std::make_shared<std::atomic<bool>>(false);
  auto landed = std::make_shared<std::promise<void>>();
  auto once = std::make_shared<std::once_flag>();
  AnswerFilter filter = c.filter;
  if (c.answerLandsFirst) {
    filter = [inner = c.filter, answered](std::uint8_t id, std::uint8_t byte1,
                                          std::span<std::uint8_t> answer) {
      inner(id, byte1, answer);
      if (id == REPORT_ID_DATA) answered->store(true);
    };
  }
  FilteredBus filtered(bus, filter, [answered, landed, once] {
    if (answered->load()) std::call_once(*once, [&] { landed->set_value(); });
  });
  if (c.filter) {
    OpenOn(filtered);
  } else {
    Open();
  }
  std::future<void> reportsIn = WhenDevicesHaveReceived(
      [](std::span<const std::uint8_t> r) {
        return IsCommand(r, CMD_START_TRANSFER) || (!r.empty() && r[0] == REPORT_ID_DATA);
      },
      1 + c.dataReports);
  Mark();
  // the bar steps at the block wait's first spin that misses the answer; the wait goes on only
  // once the answer is in, so that it runs out after it on any machine
  std::future<void> answerIn = landed->get_future();
  if (c.answerLandsFirst) {
    onStep = [&answerIn] { ASSERT_EQ(answerIn.wait_for(kGenerous), std::future_status::ready); };
  }
  Click(ui::IDC_UPGRADE);
  ASSERT_EQ(reportsIn.wait_for(kGenerous), std::future_status::ready);

  EXPECT_EQ(messages, c.messages);
  EXPECT_EQ(NewBeeps(), c.beeps);
  EXPECT_EQ(Shown(Created::kLastStatusEdit), kFailedSentence);
  EXPECT_EQ(Switched(), (Switches{false, false, true, false}));
  EXPECT_EQ(dialog->Controls().Focus(), &Created(Created::kLastStatusEdit));
  EXPECT_EQ(link->TransferActive, 0);
  EXPECT_EQ(link->UpgradeRunning, 0);
  EXPECT_EQ(link->CancelRequested, 0);
  const sim::NorvaneCounts counts = bus.Snapshot(device).Counts();
  EXPECT_EQ(counts.start, 1U);
  EXPECT_EQ(counts.data, c.dataReports);
  EXPECT_EQ(counts.transfersCompleted, 0U);
}

sim::NorvaneConfig With(std::function<void(sim::NorvaneConfig&)> change) {
  sim::NorvaneConfig config;
  change(config);
  return config;
}

// ACK_FAILED under a sequence number the host does not await.
void SkewFailure(std::uint8_t id, std::uint8_t, std::span<std::uint8_t> answer) {
  if (id == REPORT_ID_DATA && answer[1] == ACK_FAILED) answer[2] ^= 0x80;
}

// Every data report answered with a request to send it again.
void RepeatForever(std::uint8_t id, std::uint8_t, std::span<std::uint8_t> answer) {
  if (id == REPORT_ID_DATA) answer[1] = sim::kRepeatStatus;
}

INSTANTIATE_TEST_SUITE_P(
    Upgrade, Failure,
    ::testing::Values(
        FailureCase{"StartUnanswered",
                    With([](auto& c) { c.noStartAnswer = true; }),
                    {WaitUse::kTransferStart},
                    {},
                    {kVerdictShown, kCommunicationError},
                    {BeepKind::kError},
                    0,
                    false},
        FailureCase{"DataReportUnanswered",
                    With([](auto& c) { c.dropAt = 1; }),
                    {WaitUse::kBlockAck},
                    {},
                    {kVerdictShown, kUpgrading, kCommunicationError},
                    {BeepKind::kError},
                    1,
                    false},
        FailureCase{"DeviceFails",
                    With([](auto& c) { c.failAt = 3; }),
                    {},
                    {},
                    {kVerdictShown, kUpgrading, kUploadFailed},
                    {BeepKind::kError},
                    3,
                    false},
        // the wait runs out, then the status still reads ACK_FAILED: both messages, both beeps
        FailureCase{"DeviceFailsUnderAnotherSequence",
                    With([](auto& c) { c.failAt = 1; }),
                    {WaitUse::kBlockAck},
                    SkewFailure,
                    {kVerdictShown, kUpgrading, kCommunicationError, kUploadFailed},
                    {BeepKind::kError, BeepKind::kError},
                    1,
                    true},
        FailureCase{"RepeatsWithoutEnd",
                    {},
                    {},
                    RepeatForever,
                    {kVerdictShown, kUpgrading, kCommunicationError},
                    {BeepKind::kError},
                    kMaxConsecutiveRepeats + 1,
                    false}),
    [](const auto& p) { return std::string(p.param.name); });

// A transfer left half-way: the click or close is posted when the device receives the second data
// report and runs at the start of the next pass.
struct AbandonCase {
  const char* name;
  Message message;
  std::string finalMessage;
  std::vector<BeepKind> beeps;
  Switches switches;
  std::uint8_t cancelRequested;
  std::uint8_t closing;
  std::array<std::uint8_t, 2> lastStaged;  // its first two bytes
};

void PrintTo(const AbandonCase& c, std::ostream* os) {
  *os << c.name;
}

class Abandon : public UpgradeFixture, public ::testing::WithParamInterface<AbandonCase> {};

TEST_P(Abandon, EndsTheTransferWithoutSuccess) {
  const AbandonCase& c = GetParam();
  WriteImage(folder.Path() / "image.bin", {.payload = RandomBytes(10 * kBlock, 3)});
  device = bus.Attach({});
  Open();
  PostAtDataReport(2, c.message);
  Mark();
  Click(ui::IDC_UPGRADE);

  EXPECT_EQ(MessageText(), c.finalMessage);
  EXPECT_EQ(NewBeeps(), c.beeps);
  EXPECT_EQ(Shown(Created::kLastStatusEdit), kFailedSentence);
  EXPECT_EQ(Switched(), c.switches);
  EXPECT_EQ(dialog->Controls().Focus(), &Created(Created::kLastStatusEdit));
  EXPECT_EQ(link->TransferActive, 0);
  EXPECT_EQ(link->CancelRequested, c.cancelRequested);
  EXPECT_EQ(link->Closing, c.closing);
  EXPECT_EQ(dialog->Ended(), c.closing == 1);
  // posted after report 2 went out, the request is handled before report 3 or 4 is built; a
  // cancel still sends that report, and an answer already in at its first test carries nothing on
  const sim::NorvaneCounts counts = bus.Snapshot(device).Counts();
  EXPECT_LE(counts.data, 4U);
  EXPECT_EQ(counts.transfersCompleted, 0U);
  // the last report staged: a cancel's data report, or a closed window's leave report, after
  // which the device is sent nothing more
  EXPECT_EQ(link->OutputReport.Get(0), c.lastStaged[0]);
  EXPECT_EQ(link->OutputReport.Get(1), c.lastStaged[1]);
}

INSTANTIATE_TEST_SUITE_P(Upgrade, Abandon,
                         ::testing::Values(AbandonCase{"Cancel",
                                                       Message::Command(ui::IDC_CANCEL_UPGRADE),
                                                       kDiscontinued,
                                                       {},
                                                       Switches{false, false, false, true},
                                                       1,
                                                       0,
                                                       {REPORT_ID_DATA, REGION_FIRST}},
                                           AbandonCase{"CloseTheWindow",
                                                       Message::Command(platform::IDCANCEL),
                                                       kUpgrading,
                                                       {},
                                                       Switches{false, false, true, false},
                                                       0,
                                                       1,
                                                       {REPORT_ID_COMMAND, CMD_LEAVE}}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace firmlink::test
