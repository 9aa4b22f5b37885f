// Replay of a recorded report log: reading the recording, matching the host's reports against it,
// the divergence line, and a replaying device on the simulated bus.
#include "sim/replay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "host_side.h"
#include "sim/recording.h"
#include "sim/sim_bus.h"
#include "sim/sim_options.h"

namespace firmlink::sim {
namespace {

using test::Bytes;

// Checks recorded report logs from parsing through to playback. Small helpers turn report bytes
// into log lines, and one shared recording of eleven reports then drives the replay tests:
// directly through Replay::Take, from a file named by the replay option, and through a device on a
// simulated bus. The tables pair bad recordings and host runs with the full error or divergence
// text, so the wording, line numbers and byte offsets are all part of what is checked.
std::string Hex(const Bytes& bytes) {
  std::string text;
  for (std::uint8_t byte : bytes) {
    text += ' ';
    text += "0123456789abcdef"[byte >> 4];
    text += "0123456789abcdef"[byte & 15];
  }
  return text;
}
// Hex puts a blank before each byte, so none is needed after the sign: Host({1, 1}) gives "5 > 01
// 01" and a line feed.
std::string Host(const Bytes& report) {
  return "5 >" + Hex(report) + "\n";
}
// Lines made here must follow a Host line, since the parser refuses a device report before the
// first host report.
std::string Device(const Bytes& report) {
  return "6 <" + Hex(report) + "\n";
}

// The text is a std::string so that a row can hold a NUL byte or be built by Host and Device; the
// name serves only to tell which row failed.
struct BadRecording {
  const char* name;
  std::string text;
  const char* error;
};

// Bytes are counted from 1, each with the blank before it: in "12 > 01 2" byte 1 is " 01", and
// byte 2 fails because " 2" lacks its second digit. Two rows spell out 1025 and 65, one more than
// kOutputReportBytes and kInputReportBytes hold, so their texts must follow if those sizes change.
const BadRecording kBadRecordings[] = {
    {"no time", "> 01\n", "line 1: expected the milliseconds, a blank and >, < or #"},
    {"no blank after the time", "12>01\n",
     "line 1: expected the milliseconds, a blank and >, < or #"},
    {"time only", "12\n", "line 1: expected the milliseconds, a blank and >, < or #"},
    {"no bytes", "12 >\n", "line 1: expected > or < and the report's bytes, or # and a note"},
    {"unknown direction", "12 * 01\n",
     "line 1: expected > or < and the report's bytes, or # and a note"},
    {"note without a blank", "12 #note\n",
     "line 1: expected > or < and the report's bytes, or # and a note"},
    {"a blank and no byte", "12 > \n", "line 1: byte 1 is not a blank and two hex digits"},
    {"one digit", "12 > 01 2\n", "line 1: byte 2 is not a blank and two hex digits"},
    {"not hex", "12 > 01 0g\n", "line 1: byte 2 is not a blank and two hex digits"},
    {"two blanks", "12 > 01  02\n", "line 1: byte 2 is not a blank and two hex digits"},
    {"trailing blank", "12 > 01 02 \n", "line 1: byte 3 is not a blank and two hex digits"},
    {"device report first", "12 < 03 01\n", "line 1: a device report before the first host report"},
    {"host report too long", Host(Bytes(kOutputReportBytes + 1, 2)),
     "line 1: a host report of 1025 bytes; the simulated Norvane's reports hold 1024"},
    {"device report too long", Host({1, 1}) + Device(Bytes(kInputReportBytes + 1, 3)),
     "line 2: a device report of 65 bytes; the simulated Norvane's reports hold 64"},
    {"counted past empty and note lines", "\n1 # a note\n2 > 01 01\r\nnonsense",
     "line 4: expected the milliseconds, a blank and >, < or #"},
    {"binary bytes", std::string("\0\xff\n", 3),
     "line 1: expected the milliseconds, a blank and >, < or #"},
    {"empty", "", "holds no report"},
    {"notes and empty lines only", "1 # replay: a note\n\n", "holds no report"},
};

TEST(Recording, RefusesEveryBadLineByItsNumber) {
  for (const BadRecording& bad : kBadRecordings) {
    SCOPED_TRACE(bad.name);
    try {
      Recording::Parse(bad.text);
      // Reached only when Parse accepts the text; without it a bad recording that was read would
      // pass unnoticed.
      ADD_FAILURE() << "read";
    } catch (const std::invalid_argument& error) {
      // Both sides are C strings, so the characters are compared here; EXPECT_EQ would compare the
      // pointers.
      EXPECT_STREQ(error.what(), bad.error);
    }
  }
}

TEST(Recording, ReadsReportsInOrderAndSkipsNotesAndEmptyLines) {
  const Recording recording =
      Recording::Parse("0 > 01 01 FF\r\n\n3 # replay: a note, skipped\n4 < 08 4e\n4 < 03\n9 > 02");
  ASSERT_EQ(recording.Size(), 4U);
  const std::vector<std::tuple<bool, std::size_t, Bytes>> expected = {
      {true, 1, {1, 1, 0xFF}}, {false, 4, {8, 0x4E}}, {false, 5, {3}}, {true, 6, {2}}};
  for (std::size_t i = 0; i < recording.Size(); ++i) {
    EXPECT_EQ(std::tuple(recording.HostToDevice(i), recording.Line(i), recording.Bytes(i)),
              expected[i])
        << i;
  }
}

// A recorded transfer: identify, check, start and two data reports, each answered once but the
// second data report, after which the device sent two reports.
const Bytes kIdentify = test::IdentifyReport();
const Bytes kCheck = test::CheckReport("02.00.00", 0);
const Bytes kStart = test::StartReport();
const Bytes kFirstData = test::DataReport(REGION_FIRST, 2000, test::PatternBytes(kBlockBytes));
// The even fill makes every block byte known, so the run that changes offset 300 to 41 can expect
// "holds 40" in its divergence.
const Bytes kSecondData = test::DataReport(REGION_FIRST, 2000, Bytes(kBlockBytes, 0x40));
const Bytes kIdentity = {8, 'N', 'V'};
const Bytes kReady = {3, ACK_READY, 0};
const Bytes kSecondReady = {3, ACK_READY, 1};
const std::string kRecorded = Host(kIdentify) + Device(kIdentity) + Host(kCheck) + Device(kReady) +
                              "7 # a note line\n" + Host(kStart) + Device(kReady) +
                              Host(kFirstData) + Device(kReady) + Host(kSecondData) +
                              Device(kSecondReady) + Device(kReady);

// The report is taken by value, so the shared constant stays as it was; at() throws if the offset
// lies past the end.
Bytes Changed(Bytes report, std::size_t at, std::uint8_t byte) {
  report.at(at) = byte;
  return report;
}

// The replies need one entry for each report sent, an empty one where silence is expected, because
// the test indexes both lists together.
struct HostRun {
  const char* name;
  std::vector<Bytes> sent;
  std::vector<std::vector<Bytes>> replies;  // to each report sent
  std::optional<std::string> divergence;    // told at the last report sent
};

// A report of another kind is told by both kinds, one of another length by both lengths, and one
// of equal length by its first differing byte. Data reports are numbered from 1 in the order sent,
// so kSecondData is data report 2.
const HostRun kRuns[] = {
    {"the recorded run",
     {kIdentify, kCheck, kStart, kFirstData, kSecondData},
     {{kIdentity}, {kReady}, {kReady}, {kReady}, {kSecondReady, kReady}},
     std::nullopt},
    {"another command",
     {kIdentify, kCheck, kCheck},
     {{kIdentity}, {kReady}, {}},
     "replay: the program sent the check report where line 6 of the recording holds the start "
     "report"},
    {"a data report where a command was",
     {kIdentify, kFirstData},
     {{kIdentity}, {}},
     "replay: the program sent data report 1 where line 3 of the recording holds the check "
     "report"},
    {"a changed byte",
     {kIdentify, kCheck, kStart, kFirstData, Changed(kSecondData, 300, 0x41)},
     {{kIdentity}, {kReady}, {kReady}, {kReady}, {}},
     "replay: data report 2 differs from line 10 of the recording at byte offset 300: 41 where it "
     "holds 40"},
    {"a shorter report",
     {Bytes(kIdentify.begin(), kIdentify.begin() + 64)},
     {{}},
     "replay: the identify report differs from line 1 of the recording in length: 64 bytes where "
     "it holds 1024"},
    {"past the end",
     {kIdentify, kCheck, kStart, kFirstData, kSecondData, test::LeaveReport()},
     {{kIdentity}, {kReady}, {kReady}, {kReady}, {kSecondReady, kReady}, {}},
     "replay: the program sent the leave report after the recording's end"},
};

TEST(Replay, AnswersAsRecordedUntilTheRunLeavesTheRecording) {
  const auto recording = std::make_shared<const Recording>(Recording::Parse(kRecorded));
  for (const HostRun& run : kRuns) {
    SCOPED_TRACE(run.name);
    // Each run gets its own Replay over the one const recording, so no run starts where an earlier
    // one stopped.
    Replay replay(recording);
    for (std::size_t i = 0; i < run.sent.size(); ++i) {
      SCOPED_TRACE(i);
      const Replay::Answer answer = replay.Take(run.sent[i]);
      EXPECT_EQ(answer.replies, run.replies[i]);
      const bool last = i + 1 == run.sent.size();
      EXPECT_EQ(answer.divergence, last ? run.divergence : std::nullopt);
    }
    // once it has left the recording, the device stays silent, even for a report it holds
    const Replay::Answer after = replay.Take(kIdentify);
    // The recorded run is left out because the extra identify report is its first step past the
    // end and so brings a divergence of its own.
    if (run.divergence) {
      EXPECT_TRUE(after.replies.empty());
      EXPECT_FALSE(after.divergence);
    }
  }
}

class ReplayFile : public ::testing::Test {
 protected:
  std::string Write(const std::string& text) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed out. Opening it also empties the file, so a second Write
    // replaces the first text.
    std::ofstream(path_, std::ios::binary) << text;
    return path_;
  }
  void TearDown() override { std::remove(path_.c_str()); }

 private:
  std::string path_ = ::testing::TempDir() + "replay_test.log";
};

TEST_F(ReplayFile, OptionReadsTheFileAndTakesOnlyTheBusSideOptions) {
  const std::string path = Write(kRecorded);
  const SimDeviceSpec spec =
      ParseSimOptions("serial=NV1,pid=5720,latency=usb-fs,replay=" + path, Latency::kNone);
  ASSERT_TRUE(spec.replay);
  // The note line is not counted: twelve lines hold eleven reports.
  EXPECT_EQ(spec.replay->Size(), 11U);
  EXPECT_EQ(spec.config.productId, 0x5720);

  // The refused option stands once before replay and once after it, so the check must not depend
  // on their order.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"fail-at=2,replay=" + path,
       "fail-at: does not go with replay, whose recording gives the device's answers"},
      {"replay=" + path + ",no-start",
       "no-start: does not go with replay, whose recording gives the device's answers"},
      {"replay=" + path + ".gone", "replay: '" + path + ".gone': No such file or directory"},
      {"replay=" + ::testing::TempDir(),
       "replay: '" + ::testing::TempDir() + "': not a regular file"},
  };
  for (const auto& [options, error] : refused) {
    SCOPED_TRACE(options);
    try {
      ParseSimOptions(options, Latency::kNone);
      ADD_FAILURE() << "read";
    } catch (const std::invalid_argument& caught) {
      // One side is a std::string, so this compares the text and not the pointers.
      EXPECT_EQ(caught.what(), error);
    }
  }
  Write(kRecorded + "8 > 01 zz\n");
  try {
    ParseSimOptions("replay=" + path, Latency::kNone);
    ADD_FAILURE() << "read";
  } catch (const std::invalid_argument& caught) {
    EXPECT_EQ(caught.what(),
              "replay: '" + path + "': line 13: byte 2 is not a blank and two hex digits");
  }
}

TEST(ReplayOnTheBus, AnswersFromTheRecordingAndNotesWhereTheRunLeftIt) {
  SimBus bus;
  bus.Attach(NorvaneConfig{}, Latency::kNone,
             std::make_shared<const Recording>(Recording::Parse(kRecorded)));
  std::vector<std::string> notes;
  std::vector<Bytes> hooked;
  bus.SetReportHook([&](bool hostToDevice, std::span<const std::uint8_t> report) {
    // Only host reports are kept, so the count checked in the note hook is the identify and the
    // start report, without the reply between them.
    if (hostToDevice) hooked.emplace_back(report.begin(), report.end());
  });
  bus.SetNoteHook([&](const std::string& note) {
    // the report a note is about has been seen first
    EXPECT_EQ(hooked.size(), 2U);
    notes.push_back(note);
  });
  const auto device = bus.Open(bus.Enumerate()->at(0).path).device;
  ASSERT_TRUE(device);
  EXPECT_EQ(device->GetCaps()->outputReportByteLength, kOutputReportBytes);

  Bytes reply(kInputReportBytes, 0);
  ASSERT_EQ(device->WriteOutputReport(kIdentify), platform::IoStatus::kOk);
  // The buffer has room for a full input report, but the recorded identity is three bytes long;
  // read.length tells how much of the buffer to compare.
  const platform::ReadResult read = device->ReadInputReport(reply, std::chrono::seconds(10));
  ASSERT_EQ(read.status, platform::IoStatus::kOk);
  EXPECT_EQ(Bytes(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(read.length)),
            kIdentity);

  // The check report is skipped on purpose. The write still succeeds, and the note has arrived by
  // the time it returns.
  ASSERT_EQ(device->WriteOutputReport(kStart), platform::IoStatus::kOk);
  EXPECT_EQ(notes,
            std::vector<std::string>{"replay: the program sent the start report where line 3 "
                                     "of the recording holds the check report"});
  // No reply may be waiting, not even the ready status recorded after the start report, so a zero
  // timeout is enough.
  EXPECT_EQ(device->ReadInputReport(reply, std::chrono::milliseconds(0)).status,
            platform::IoStatus::kTimeout);
}

}  // namespace
}  // namespace firmlink::sim
