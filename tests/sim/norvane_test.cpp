// The simulated Norvane's answers, its flash after transfers, and its named faults.
#include "sim/norvane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host_side.h"
#include "link/protocol.h"

namespace firmlink::sim {
namespace {

using test::Bytes;

// Joins byte strings in order, so that an expected reply can be written field by field.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}
Bytes Text(const std::string& text) {
  return {text.begin(), text.end()};
}
// The parentheses choose the constructor that takes a count and a value; braces would ask for a
// list of two bytes.
Bytes Repeated(std::size_t count, std::uint8_t byte) {
  return Bytes(count, byte);
}

// Ties the host side's checksum to fixed values before the transfer tests build on it. The second
// input is the word 0x12345678 in little-endian order.
TEST(WordCrc, MatchesThePublishedValues) {
  EXPECT_EQ(test::WordCrc(Bytes(kBlockBytes, 0)), 0xF6401871U);
  EXPECT_EQ(test::WordCrc(Bytes{0x78, 0x56, 0x34, 0x12}), 0xDF8A8A2BU);
}

struct Exchange {
  const char* name;
  NorvaneConfig config;
  std::vector<Bytes> before;  // sent first, replies not looked at
  Bytes report;
  std::optional<Bytes> replyStart;  // the first bytes of the expected reply; nullopt: no reply
};

// ctest lists a case by its name, not by a dump of its bytes.
void PrintTo(const Exchange& c, std::ostream* out) {
  *out << c.name;
}

// Starts from the default configuration, so a table row names only the fields in which its device
// differs.
NorvaneConfig With(std::function<void(NorvaneConfig&)> change) {
  NorvaneConfig config;
  change(config);
  return config;
}

// The identity rows show the layout: one id byte, ten bytes of serial filled up with 0xFF, then
// eight of version, so "AB12" is followed by six fill bytes. The check rows are measured against
// the default version 01.00.00, which makes 01.02.00 newer and 00.09.00 older. A forced verdict
// leaves the relation as computed, and a forced relation leaves the verdict.
const Exchange kExchanges[] = {
    {"identify with a short serial",
     With([](auto& c) {
       c.serial = "AB12";
       c.version = "02.01.07";
     }),
     {},
     test::IdentifyReport(),
     Concat({{REPORT_ID_IDENTITY}, Text("AB12"), Repeated(6, 0xFF), Text("02.01.07")})},
    {"identify cuts a serial at ten characters",
     With([](auto& c) { c.serial = "0123456789XY"; }),
     {},
     test::IdentifyReport(),
     Concat({{REPORT_ID_IDENTITY}, Text("0123456789"), Text("01.00.00")})},
    {"identify without serial",
     With([](auto& c) { c.serial = ""; }),
     {},
     test::IdentifyReport(),
     Concat({{REPORT_ID_IDENTITY}, Repeated(10, 0xFF), Text("01.00.00")})},
    {"check of the same version",
     {},
     {},
     test::CheckReport("01.00.00", 0),
     Bytes{kStatusReportId, ACK_READY, CHECK_ACCEPTED, VERSION_SAME}},
    {"check of a newer image",
     {},
     {},
     test::CheckReport("01.02.00", 0),
     Bytes{kStatusReportId, ACK_READY, CHECK_ACCEPTED, VERSION_NEWER}},
    {"check of an older image",
     {},
     {},
     test::CheckReport("00.09.00", 0),
     Bytes{kStatusReportId, ACK_READY, CHECK_ACCEPTED, VERSION_OLDER}},
    {"check with a forced refusal",
     With([](auto& c) { c.verdict = CHECK_REFUSED; }),
     {},
     test::CheckReport("01.02.00", 0),
     Bytes{kStatusReportId, ACK_READY, 0, VERSION_NEWER}},
    {"check with a forced relation",
     With([](auto& c) { c.relation = 0x55; }),
     {},
     test::CheckReport("01.02.00", 0),
     Bytes{kStatusReportId, ACK_READY, CHECK_ACCEPTED, 0x55}},
    {"check unanswered",
     With([](auto& c) { c.noCheckAnswer = true; }),
     {},
     test::CheckReport("01.02.00", 0),
     std::nullopt},
    {"start",
     {},
     {test::CheckReport("01.02.00", 0)},
     test::StartReport(),
     Bytes{kStatusReportId, ACK_READY}},
    {"start unanswered",
     With([](auto& c) { c.noStartAnswer = true; }),
     {},
     test::StartReport(),
     std::nullopt},
    {"leave", {}, {}, test::LeaveReport(), std::nullopt},
    {"unknown command", {}, {}, Bytes{REPORT_ID_COMMAND, 9}, std::nullopt},
    {"unknown report id", {}, {}, Bytes{7, CMD_IDENTIFY}, std::nullopt},
    {"identify outside upgrade mode",
     With([](auto& c) { c.upgradeMode = false; }),
     {},
     test::IdentifyReport(),
     std::nullopt},
    {"check outside upgrade mode",
     With([](auto& c) { c.upgradeMode = false; }),
     {},
     test::CheckReport("01.02.00", 0),
     std::nullopt},
};

class NorvaneExchange : public ::testing::TestWithParam<Exchange> {};

TEST_P(NorvaneExchange, AnswersAsTheTableSays) {
  const Exchange& exchange = GetParam();
  Norvane device(exchange.config);
  for (const Bytes& report : exchange.before) device.HandleOutputReport(report);
  // Taken after the preparing reports, so that the log comparison below covers this one exchange
  // only.
  const std::size_t recorded = device.Reports().size();

  const auto reply = device.HandleOutputReport(exchange.report);

  // An assertion, not an expectation, because the code below reads both optionals once there is a
  // reply.
  ASSERT_EQ(reply.has_value(), exchange.replyStart.has_value());
  // The device must log the host's report even when it gives no answer; a reply adds a second
  // record after it.
  std::vector<ReportRecord> expected{{Direction::kHostToDevice, exchange.report}};
  if (reply) {
    ASSERT_EQ(reply->size(), kInputReportBytes);
    // Only the listed first bytes are compared; for the rest of the reply just the total size is
    // checked.
    EXPECT_EQ(Bytes(reply->begin(), reply->begin() + std::ssize(*exchange.replyStart)),
              *exchange.replyStart);
    expected.push_back({Direction::kDeviceToHost, *reply});
  }
  EXPECT_EQ(std::vector(device.Reports().begin() + static_cast<std::ptrdiff_t>(recorded),
                        device.Reports().end()),
            expected);
}

INSTANTIATE_TEST_SUITE_P(Table, NorvaneExchange, ::testing::ValuesIn(kExchanges),
                         [](const auto& testInfo) {
                           std::string name = testInfo.param.name;
                           // GoogleTest takes only letters, digits and underscores in a case name,
                           // and names must be unique: two rows that differ in punctuation alone
                           // would collide.
                           std::ranges::replace_if(
                               name, [](char c) { return !std::isalnum(c); }, '_');
                           return name;
                         });

// The version 01.01.00 is newer than the device's default, so a finished transfer can be told from
// an unfinished one by Device.Version().
test::Image MakeImage(std::uint32_t payloadLength, std::uint32_t secondRegionOffset = 0) {
  // room past the payload for the blocks that reach beyond it
  return {test::PatternBytes(payloadLength + 8 * kBlockBytes), payloadLength, secondRegionOffset,
          "01.01.00"};
}

// A view into the image's storage, so the image must outlive it.
std::span<const std::uint8_t> PayloadOf(const test::Image& image) {
  return std::span(image.storage).first(image.payloadLength);
}

// Byte 2 of a reply counts data reports from zero and wraps at 256: report 255 is echoed as 255,
// report 256 as 0. Steps count every report sent, so one sent again moves the echo on too. Steps
// without a reply are passed over.
void ExpectEchoes(const std::vector<test::Step>& steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].reply) {
      EXPECT_EQ((*steps[i].reply)[2], i % 256) << "data report " << i;
    }
  }
}

TEST(NorvaneTransfer, HoldsThePayloadAndTheNewVersionAfterTheHostsPasses) {
  // under one block; some whole blocks and a part; whole blocks only, so the last report is
  // empty; more than 256 reports, so the echo wraps
  for (const std::uint32_t length : {500U, 2500U, 2016U, 258048U}) {
    SCOPED_TRACE(length);
    Norvane device({});
    const test::Image image = MakeImage(length);

    const auto steps = test::DriveUpgrade(device, image, test::HostPasses(length));

    ASSERT_EQ(steps.size(), test::HostPasses(length));
    for (const auto& step : steps) {
      ASSERT_TRUE(step.reply);
      EXPECT_EQ((*step.reply)[1], ACK_READY);
    }
    ExpectEchoes(steps);
    EXPECT_TRUE(std::ranges::equal(device.Payload(), PayloadOf(image)));
    EXPECT_EQ(device.Version(), "01.01.00");
    EXPECT_EQ(device.Counts().transfersCompleted, 1U);
    EXPECT_EQ(device.Counts().data, steps.size());
    const auto identity = device.HandleOutputReport(test::IdentifyReport());
    // Skips the id byte and the ten serial bytes; the eight that follow are the version, which
    // must now be the image's.
    EXPECT_EQ(Bytes(identity->begin() + 11, identity->begin() + 19), Text("01.01.00"));
  }
}

// `after` is the number of data reports taken before the device asks for the second region, and
// `count` how many blocks it takes from there before it returns to the first; without a count it
// stays to the end.
struct RegionCase {
  const char* name;
  std::uint32_t after;
  std::optional<std::uint32_t> count;
  std::uint32_t secondRegionOffset;  // not a multiple of 4: both sides round it down
  std::vector<std::uint8_t> regions;
};

TEST(NorvaneTransfer, WritesSecondRegionBlocksWhereTheHostReadThem) {
  // In the first case 1010 rounds down to 1008, so the blocks come from 0, 1008, 2016 and 3024. In
  // the second 3026 rounds down to 3024, and they come from 0, 1008, 3024 and then 2016, the first
  // region's next block. Either way the four blocks cover all 4000 bytes.
  const RegionCase cases[] = {
      {"second region to the end", 1, std::nullopt, 1010, {1, 2, 2, 2}},
      {"one second-region block, then the first region again", 2, 1, 3026, {1, 1, 2, 1}},
  };
  for (const RegionCase& c : cases) {
    SCOPED_TRACE(c.name);
    Norvane device(With([&](auto& config) {
      config.secondRegionAfter = c.after;
      config.secondRegionCount = c.count;
    }));
    const test::Image image = MakeImage(4000, c.secondRegionOffset);

    const auto steps = test::DriveUpgrade(device, image, test::HostPasses(4000));

    std::vector<std::uint8_t> regions;
    for (const auto& step : steps) {
      regions.push_back(step.region);
      const auto block = std::span(image.storage).subspan(step.offset, kBlockBytes);
      // Has to stop the test, since taking a subspan beyond the flash would be undefined. The
      // block from 3024 ends at 4032, so the flash must reach past the 4000 bytes of payload.
      ASSERT_GE(device.Flash().size(), step.offset + kBlockBytes);
      EXPECT_TRUE(
          std::ranges::equal(std::span(device.Flash()).subspan(step.offset, kBlockBytes), block))
          << "block from " << step.offset;
    }
    EXPECT_EQ(regions, c.regions);
    ExpectEchoes(steps);
    EXPECT_EQ(device.Counts().transfersCompleted, 1U);
    EXPECT_TRUE(std::ranges::equal(device.Payload(), PayloadOf(image)));
  }
}

// The list of statuses also fixes how many reports the host sends, because DriveUpgrade stops at a
// missing reply or a failure. An empty entry means that no reply came.
struct FaultCase {
  const char* name;
  NorvaneConfig config;
  std::size_t passes;
  std::vector<std::optional<std::uint8_t>> statuses;  // byte 1 of each reply
  bool completed;
  bool unplugged;
};

TEST(NorvaneTransfer, NamedFaultsAnswerAsTheyAreNamed) {
  constexpr std::uint32_t kLength = 3000;  // three host passes
  // Fault positions count data reports from one, so a 2 leaves the first report answered as usual.
  // With four passes the repeat case sends block 0, block 1 twice and block 2, which completes the
  // 3000 bytes; with three it ends after block 1.
  const FaultCase cases[] = {
      {"failAt", With([](auto& c) { c.failAt = 2; }), 3, {ACK_READY, ACK_FAILED}, false, false},
      {"dropAt", With([](auto& c) { c.dropAt = 2; }), 3, {ACK_READY, std::nullopt}, false, false},
      {"unplugAt",
       With([](auto& c) { c.unplugAt = 2; }),
       3,
       {ACK_READY, std::nullopt},
       false,
       true},
      {"repeatAt, one pass more than the host makes",
       With([](auto& c) { c.repeatAt = 2; }),
       4,
       {ACK_READY, kRepeatStatus, ACK_READY, ACK_READY},
       true,
       false},
      // the repeat takes one of the host's passes, so the last block never comes
      {"repeatAt within the host's passes",
       With([](auto& c) { c.repeatAt = 2; }),
       3,
       {ACK_READY, kRepeatStatus, ACK_READY},
       false,
       false},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    Norvane device(c.config);
    const test::Image image = MakeImage(kLength);

    const auto steps = test::DriveUpgrade(device, image, c.passes);

    std::vector<std::optional<std::uint8_t>> statuses;
    for (const auto& step : steps) {
      statuses.push_back(step.reply ? std::optional((*step.reply)[1]) : std::nullopt);
    }
    EXPECT_EQ(statuses, c.statuses);
    ExpectEchoes(steps);
    EXPECT_EQ(device.Counts().transfersCompleted, c.completed ? 1U : 0U);
    EXPECT_EQ(device.Unplugged(), c.unplugged);
    if (c.completed) {
      EXPECT_TRUE(std::ranges::equal(device.Payload(), PayloadOf(image)));
    } else {
      // The device keeps its old version until a transfer completes, so a broken one must not show
      // the image's version.
      EXPECT_EQ(device.Version(), "01.00.00");
    }
  }
}

// A device that is plugged in logs even the reports it leaves unanswered; once unplugged it must
// not log them either, hence the comparison of counts.
TEST(NorvaneTransfer, UnpluggedDeviceIgnoresLaterReports) {
  Norvane device(With([](auto& c) { c.unplugAt = 1; }));
  test::DriveUpgrade(device, MakeImage(3000), 1);
  const std::size_t recorded = device.Reports().size();

  EXPECT_FALSE(device.HandleOutputReport(test::IdentifyReport()));
  EXPECT_EQ(device.Reports().size(), recorded);
}

struct RejectCase {
  const char* name;
  bool start;
  std::function<void(Bytes&)> spoil;  // applied to the second data report
};

TEST(NorvaneTransfer, FailsDataReportsItCannotTake) {
  // The spoiling comes after the checksum is made. Changes to bytes 1 and 4 lie outside what it
  // covers, so those rows are refused for the field itself: flipping the low bit of byte 4 turns
  // 3000 into 3001. Only the change to byte 8 breaks the checksum.
  const RejectCase cases[] = {
      {"no start", false, [](Bytes&) {}},
      {"bad checksum", true, [](Bytes& r) { r[8] ^= 1; }},
      {"second region not asked for", true, [](Bytes& r) { r[1] = REGION_SECOND; }},
      {"unknown region", true, [](Bytes& r) { r[1] = 7; }},
      {"payload length changed", true, [](Bytes& r) { r[4] ^= 1; }},
  };
  const Bytes payload = test::PatternBytes(3000);
  // Good for indexes 0 and 1 only: block 2 would run from 2016 to 3024, past the 3000 bytes.
  const auto block = [&](std::size_t index) {
    return std::span(payload).subspan(index * kBlockBytes, kBlockBytes);
  };
  for (const RejectCase& c : cases) {
    SCOPED_TRACE(c.name);
    Norvane device({});
    device.HandleOutputReport(test::CheckReport("01.01.00", 0));
    if (c.start) device.HandleOutputReport(test::StartReport());
    // Without a start this first report has no transfer to belong to; its reply is not looked at,
    // since the second report is the one under test.
    device.HandleOutputReport(test::DataReport(REGION_FIRST, 3000, block(0)));
    Bytes second = test::DataReport(REGION_FIRST, 3000, block(1));
    c.spoil(second);

    const auto reply = device.HandleOutputReport(second);

    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)[1], ACK_FAILED);
    // The echo is 1 in every row, so a refused report still counts, as does the first one sent
    // without a start.
    EXPECT_EQ((*reply)[2], 1);
    // the transfer is over: not even a good report is taken now
    const auto next = device.HandleOutputReport(test::DataReport(REGION_FIRST, 3000, block(1)));
    EXPECT_EQ((*next)[1], ACK_FAILED);
    EXPECT_EQ(device.Counts().transfersCompleted, 0U);
  }
}

}  // namespace
}  // namespace firmlink::sim
