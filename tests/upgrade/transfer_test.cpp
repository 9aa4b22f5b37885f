// Upgrades that succeed: the payload reaches the device's flash block by block, and second-region
// requests and repeat requests are served.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "image/selection_texts.h"
#include "platform/message.h"
#include "tests/upgrade/upgrade_fixture.h"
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
const std::string kDowngrading(texts::kDowngrading);
const std::string kCompleted(texts::kUpgradeCompleted);

std::uint32_t Word(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::span<const std::uint8_t> BlockOf(const DataExchange& exchange) {
  return std::span(exchange.sent).subspan(16, kBlock);
}

class TransferTest : public UpgradeFixture {
 protected:
  // The window, the device and the exchanges after a successful upgrade of `image`.
  void ExpectSucceeded(const TestImage& image, const std::string& sentence) {
    EXPECT_EQ(MessageText(), kCompleted);
    EXPECT_EQ(Shown(Created::kPercentEdit), "100 %");
    EXPECT_EQ(NewBeeps(), std::vector<BeepKind>{BeepKind::kOk});
    EXPECT_EQ(Switched(), (Switches{true, false, false, true}));
    EXPECT_EQ(Shown(Created::kLastStatusEdit), sentence);
    EXPECT_EQ(dialog->Controls().Focus(), &Created(Created::kLastStatusEdit));
    EXPECT_EQ(link->TransferActive, 0);
    EXPECT_EQ(link->UpgradeRunning, 0);
    // the bar steps once per block and never wraps past its range
    const platform::ProgressState& bar = Created(Created::kProgressBar).Progress();
    EXPECT_EQ(bar.max, static_cast<int>(image.payload.size() / kBlock + 1));
    EXPECT_TRUE(std::ranges::is_sorted(positions));
    EXPECT_LE(bar.pos, bar.max);
    // the bar has one step more than the divisor: the figure is held at 100, also for a payload
    // shorter than one block
    for (const std::string& percent : percents) {
      EXPECT_TRUE(percent.ends_with(" %")) << percent;
      EXPECT_LE(std::stoi(percent), 100) << percent;
    }

    const sim::Norvane norvane = bus.Snapshot(device);
    EXPECT_EQ(norvane.Counts().transfersCompleted, 1U);
    EXPECT_EQ(norvane.Version(), image.version);
    EXPECT_TRUE(std::ranges::equal(norvane.Payload(), image.payload));
  }

  // Every data report carries the payload length, and answer n echoes n modulo 256.
  void ExpectSequenced(const std::vector<DataExchange>& exchanges, std::size_t payloadLength) {
    for (std::size_t n = 0; n < exchanges.size(); ++n) {
      EXPECT_EQ(Word(exchanges[n].sent, 4), payloadLength) << "report " << n + 1;
      ASSERT_TRUE(exchanges[n].answer) << "report " << n + 1;
      EXPECT_EQ((*exchanges[n].answer)[2], n % 256) << "report " << n + 1;
    }
  }
};

struct TransferCase {
  const char* name;
  std::size_t payloadBytes;
  std::string deviceVersion;
  std::string imageVersion;
  std::optional<std::uint8_t> verdict;   // nullopt: accepted
  std::optional<std::uint8_t> relation;  // nullopt: the device compares the versions
  int start;                             // the Upgrade button or Enter
  std::vector<std::string> messages;     // from the start on
  std::string sentence;
};

void PrintTo(const TransferCase& c, std::ostream* os) {
  *os << c.name;
}

class Transfer : public TransferTest, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(Transfer, PutsThePayloadIntoTheDevicesFlash) {
  const TransferCase& c = GetParam();
  sim::NorvaneConfig config;
  config.version = c.deviceVersion;
  config.verdict = c.verdict;
  config.relation = c.relation;
  const TestImage image{.version = c.imageVersion, .payload = RandomBytes(c.payloadBytes, 11)};
  OpenWithImage(config, image);
  Mark();
  Click(c.start);

  ExpectSucceeded(image, c.sentence);
  EXPECT_EQ(messages, c.messages);

  const std::vector<DataExchange> exchanges = DataExchanges();
  ASSERT_EQ(exchanges.size(), c.payloadBytes / kBlock + 1);
  ExpectSequenced(exchanges, c.payloadBytes);
  // the last block holds the rest of the payload, then fill; after an exact multiple only fill
  const std::size_t rest = c.payloadBytes % kBlock;
  const std::span<const std::uint8_t> last = BlockOf(exchanges.back());
  EXPECT_TRUE(std::ranges::equal(last.first(rest), std::span(image.payload).last(rest)));
  EXPECT_EQ(Word(exchanges.back().sent, 16 + rest), 0x55555555U);
}

const std::string kUpgraded =
    "Device \"NV00000001\" was successfully upgraded from version \"01.00.00\" to \"02.00.00\".";
const std::vector<std::string> kUpgradeShown = {kVerdictShown, kUpgrading, kCompleted};
constexpr int kUpgradeButton = ui::IDC_UPGRADE;

INSTANTIATE_TEST_SUITE_P(
    Upgrade, Transfer,
    ::testing::Values(
        TransferCase{"ShorterThanOneBlock",
                     100,
                     "01.00.00",
                     "02.00.00",
                     {},
                     {},
                     kUpgradeButton,
                     kUpgradeShown,
                     kUpgraded},
        TransferCase{"ExactMultipleOfTheBlock",
                     3 * kBlock,
                     "01.00.00",
                     "02.00.00",
                     {},
                     {},
                     kUpgradeButton,
                     kUpgradeShown,
                     kUpgraded},
        // more than 256 blocks: report 257 awaits sequence number 0 again
        TransferCase{"Longest",
                     1'024'000,
                     "01.00.00",
                     "02.00.00",
                     {},
                     {},
                     kUpgradeButton,
                     kUpgradeShown,
                     kUpgraded},
        TransferCase{"Downgrade",
                     2000,
                     "03.01.07",
                     "02.00.00",
                     {},
                     {},
                     kUpgradeButton,
                     {kVerdictShown, kDowngrading, kCompleted},
                     "Device \"NV00000001\" was successfully downgraded from version "
                     "\"03.01.07\" to \"02.00.00\"."},
        TransferCase{"SameVersion",
                     1500,
                     "02.00.00",
                     "02.00.00",
                     {},
                     {},
                     kUpgradeButton,
                     kUpgradeShown,
                     "Device \"NV00000001\" was successfully upgraded from version \"02.00.00\" "
                     "to \"02.00.00\"."},
        // the accepting verdict alone clears the message
        TransferCase{"AcceptedWithoutRelation", 1500, "01.00.00", "02.00.00", CHECK_ACCEPTED, 0,
                     kUpgradeButton, kUpgradeShown, kUpgraded},
        // the search left the warning and a disabled Upgrade; Enter upgrades all the same, and
        // the check at upgrade repeats the warning and goes on
        TransferCase{"RefusedImageThroughEnter",
                     1500,
                     "01.00.00",
                     "02.00.00",
                     CHECK_REFUSED,
                     0,
                     platform::IDOK,
                     {kUpgrading, kCompleted},
                     kUpgraded}),
    [](const auto& p) { return std::string(p.param.name); });

// Which block of the payload each data report carries when the device asks for second-region
// blocks in between.
struct RegionCase {
  const char* name;
  std::uint32_t secondRegionOffset;
  std::uint32_t after;
  std::uint32_t count;
  std::size_t payloadBytes;
  std::vector<std::pair<std::uint8_t, std::size_t>> blocks;  // region, payload offset
};

void PrintTo(const RegionCase& c, std::ostream* os) {
  *os << c.name;
}

class SecondRegion : public TransferTest, public ::testing::WithParamInterface<RegionCase> {};

TEST_P(SecondRegion, IsReadFromTheRoundedDownOffsetAndTheFirstRegionResumes) {
  const RegionCase& c = GetParam();
  sim::NorvaneConfig config;
  config.secondRegionAfter = c.after;
  config.secondRegionCount = c.count;
  const TestImage image{.secondRegionOffset = c.secondRegionOffset,
                        .payload = RandomBytes(c.payloadBytes, 5)};
  OpenWithImage(config, image);
  Mark();
  Click(ui::IDC_UPGRADE);

  EXPECT_EQ(MessageText(), kCompleted);
  EXPECT_EQ(bus.Snapshot(device).Counts().transfersCompleted, 1U);
  const std::vector<DataExchange> exchanges = DataExchanges();
  ASSERT_EQ(exchanges.size(), c.blocks.size());
  ExpectSequenced(exchanges, c.payloadBytes);
  for (std::size_t n = 0; n < c.blocks.size(); ++n) {
    const auto [region, offset] = c.blocks[n];
    EXPECT_EQ(exchanges[n].sent[1], region) << "report " << n + 1;
    const std::span<const std::uint8_t> block = BlockOf(exchanges[n]);
    for (std::size_t i = 0; i < kBlock; ++i) {
      // payload bytes as read; past the host's storage only fill; between them no rule
      const std::size_t at = offset + i;
      if (at < c.payloadBytes) {
        ASSERT_EQ(block[i], image.payload[at]) << "report " << n + 1 << " byte " << i;
      } else if (at >= kImagePayloadStorageBytes) {
        ASSERT_EQ(block[i], 0x55) << "report " << n + 1 << " byte " << i;
      }
    }
  }
}

constexpr std::uint8_t kFirst = REGION_FIRST;
constexpr std::uint8_t kSecond = REGION_SECOND;

INSTANTIATE_TEST_SUITE_P(
    Upgrade, SecondRegion,
    ::testing::Values(RegionCase{"OffsetNotAMultipleOfFour",
                                 4098,
                                 3,
                                 2,
                                 11 * kBlock + 100,
                                 {{kFirst, 0},
                                  {kFirst, kBlock},
                                  {kFirst, 2 * kBlock},
                                  {kSecond, 4096},
                                  {kSecond, 4096 + kBlock},
                                  {kFirst, 3 * kBlock},
                                  {kFirst, 4 * kBlock},
                                  {kFirst, 5 * kBlock},
                                  {kFirst, 6 * kBlock},
                                  {kFirst, 7 * kBlock},
                                  {kFirst, 8 * kBlock},
                                  {kFirst, 9 * kBlock}}},
                      RegionCase{"ReachingPastTheStorage",
                                 1'024'101,
                                 1,
                                 1,
                                 2 * kBlock + 10,
                                 {{kFirst, 0}, {kSecond, 1'024'100}, {kFirst, kBlock}}}),
    [](const auto& p) { return std::string(p.param.name); });

// A device that asks for the same report again gets it byte for byte under the next sequence
// number, and the repeat does not stand in for a block.
class Repeat : public TransferTest, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(Repeat, ResendsTheSameReportAndStillSendsEveryBlock) {
  const std::uint32_t repeatAt = GetParam();
  sim::NorvaneConfig config;
  config.repeatAt = repeatAt;
  const TestImage image{.payload = RandomBytes(3 * kBlock + 50, 9)};
  OpenWithImage(config, image);
  Mark();
  Click(ui::IDC_UPGRADE);

  ExpectSucceeded(image, kUpgraded);
  const std::vector<DataExchange> exchanges = DataExchanges();
  ASSERT_EQ(exchanges.size(), 3U + 1 + 1);
  ExpectSequenced(exchanges, image.payload.size());
  EXPECT_EQ((*exchanges[repeatAt - 1].answer)[1], sim::kRepeatStatus);
  EXPECT_EQ(exchanges[repeatAt].sent, exchanges[repeatAt - 1].sent);
  // the last report carries the last block
  EXPECT_TRUE(
      std::ranges::equal(BlockOf(exchanges.back()).first(50), std::span(image.payload).last(50)));
}

INSTANTIATE_TEST_SUITE_P(Upgrade, Repeat, ::testing::Values(1U, 2U, 4U),
                         [](const auto& p) { return "OfReport" + std::to_string(p.param); });

// The payload is measured on the file that the upgrade opened: a file put in its place by rename
// while the check waits must not cut the transfer short.
TEST_F(TransferTest, SendsTheOpenedFileWhateverItsPathNamesMeanwhile) {
  const TestImage image{.payload = RandomBytes(20'000, 9)};
  OpenWithImage({}, image);
  const fs::path path = folder.Path() / "image.bin";
  const fs::path replacement = folder.Path() / "replacement";
  WriteImage(replacement, {.payload = RandomBytes(2'000, 10)});
  // Windows refuses to put a file in the place of one that is open; the opened file is then the
  // one the path names anyway, and must be sent all the same
  InsideWaitFor(CMD_CHECK_IMAGE, {}, [&] {
    std::error_code refused;
    fs::rename(replacement, path, refused);
  });
  Mark();
  Click(ui::IDC_UPGRADE);

  ExpectSucceeded(image, kUpgraded);
  EXPECT_EQ(DataExchanges().size(), image.payload.size() / kBlock + 1);
}

TEST_F(TransferTest, EnterUpgradesTheFileBehindAWrappedPath) {
  device = bus.Attach({});
  Open();
  // long enough for the path field to break it over two lines
  const fs::path path = folder.Path() / std::string(60, 'd') / std::string(40, 'f').append(".bin");
  fs::create_directories(path.parent_path());
  const TestImage image{.payload = RandomBytes(2500, 8)};
  WriteImage(path, image);
  window.QueueFileDialogAnswer(path.string());
  Click(ui::IDC_BROWSE);
  ASSERT_NE(Shown(Created::kPathEdit).find("\r\n"), std::string::npos);
  Mark();
  Click(platform::IDOK);

  EXPECT_EQ(link->ImagePath, path.string());
  ExpectSucceeded(image, kUpgraded);
}

// The last-status sentence, its verb and the image's version field name the image that was sent,
// not the one selected before it: a path typed over the selection, or the selected file replaced
// on disk before Upgrade.
enum class Replaced : std::uint8_t { kByTypedPath, kOnDisk };

class SentImage : public TransferTest, public ::testing::WithParamInterface<Replaced> {};

TEST_P(SentImage, IsTheOneTheLastStatusNames) {
  OpenWithImage({}, {.version = "03.00.00", .payload = RandomBytes(2000, 11)});
  const TestImage older{.version = "00.09.00", .payload = RandomBytes(3000, 12)};
  Mark();
  if (GetParam() == Replaced::kByTypedPath) {
    fs::create_directories(folder.Path() / "old");
    WriteImage(folder.Path() / "old" / "old.bin", older);
    Created(Created::kPathEdit).SetText((folder.Path() / "old" / "old.bin").string());
    Click(platform::IDOK);
  } else {
    WriteImage(folder.Path() / "image.bin", older);
    Click(ui::IDC_UPGRADE);
  }

  ExpectSucceeded(older,
                  "Device \"NV00000001\" was successfully downgraded from version "
                  "\"01.00.00\" to \"00.09.00\".");
  EXPECT_EQ(Item(ui::IDC_IMAGE_VERSION).Text(), "00.09.00");
  EXPECT_NE(std::ranges::find(messages, kDowngrading), messages.end());
}

INSTANTIATE_TEST_SUITE_P(Upgrade, SentImage,
                         ::testing::Values(Replaced::kByTypedPath, Replaced::kOnDisk),
                         [](const auto& p) {
                           return std::string(p.param == Replaced::kByTypedPath ? "ByTypedPath"
                                                                                : "OnDisk");
                         });

}  // namespace
}  // namespace firmlink::test
