// The station's decisions, driven with events and read as the actions they ask for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "station/station_core.h"

namespace firmlink::station {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The switch has no default: kSummary breaks out to the last return, which gives the function a
// value on every path.
std::string KindName(StationEvent::Kind kind) {
  using Kind = StationEvent::Kind;
  switch (kind) {
    case Kind::kArrived:
      return "arrived";
    case Kind::kWaiting:
      return "waiting";
    case Kind::kSkipped:
      return "skipped";
    case Kind::kProgress:
      return "progress";
    case Kind::kOutcome:
      return "outcome";
    case Kind::kLeft:
      return "left";
    case Kind::kPortAlarm:
      return "alarm";
    case Kind::kSummary:
      break;
  }
  return "summary";
}

// One word per action, with what a test needs to tell them apart.
std::string Describe(const Action& action) {
  // Each std::get_if gives null unless the action holds that alternative, so the first match
  // decides the words. The port comes straight after the verb so that expectations such as "start
  // 2" read as the station's decisions.
  if (const auto* start = std::get_if<StartRun>(&action)) return "start " + start->port;
  if (const auto* signal = std::get_if<SignalRuns>(&action)) {
    return "signal " + std::to_string(signal->signal);
  }
  if (const auto* retry = std::get_if<ScheduleRetry>(&action)) {
    return "retry " + retry->port + " " + std::to_string(retry->milliseconds);
  }
  if (const auto* record = std::get_if<WriteRecord>(&action)) {
    return "record " + record->line.port + " " + record->line.serial + " " + record->line.result;
  }
  if (const auto* finish = std::get_if<Finish>(&action)) {
    return "finish " + std::to_string(finish->exit);
  }
  // What is left must be a Show. std::get throws std::bad_variant_access for any other
  // alternative, so an action without a branch above fails its test instead of being misread.
  const StationEvent& event = std::get<Show>(action).event;
  // A summary is worded by its totals and not by a port. Of the failed list only the size is
  // printed, so a test sees how many failed but not which.
  if (event.kind == StationEvent::Kind::kSummary) {
    return "summary " + std::to_string(event.succeeded) + " ok " +
           std::to_string(event.failed.size()) + " failed " + std::to_string(event.skipped) +
           " skipped";
  }
  std::string text = KindName(event.kind) + " " + event.port;
  // The result is added only when there is one and the percentage only for progress, so an arrival
  // reads "arrived 1" without a trailing space, and progress reads "progress 1 23".
  if (!event.result.empty()) text += " " + event.result;
  if (event.kind == StationEvent::Kind::kProgress) text += " " + std::to_string(event.percent);
  return text;
}

// Keeps the order of the actions, so ElementsAre checks their sequence as well as their content.
std::vector<std::string> Described(const Actions& actions) {
  std::vector<std::string> words;
  for (const Action& action : actions) words.push_back(Describe(action));
  return words;
}

RunEnd Success(const std::string& serial) {
  return {.result = "success", .exit = 0, .serial = serial, .deviceVersion = "01.00.00"};
}
RunEnd Failure(const std::string& serial) {
  return {.result = "failed", .exit = 1, .serial = serial, .message = "Device upgrade failed"};
}
// No serial is set here: the run ended before the device identified itself. That is what makes the
// station wait and retry rather than record a refusal.
RunEnd NotInUpgradeMode() {
  return {.result = "not-enabled", .exit = 2};
}

TEST(StationCore, FlashesEveryDeviceAtOnceAndShowsEachOutcomeOnlyOnceItsRecordIsWritten) {
  // With fixedBus set, the session ends by itself once every device that arrived is dealt with; no
  // count is given here.
  StationCore core({.fixedBus = true});
  EXPECT_THAT(Described(core.Arrived("1", "A")), ElementsAre("arrived 1", "start 1"));
  EXPECT_THAT(Described(core.Arrived("2", "B")), ElementsAre("arrived 2", "start 2"));
  EXPECT_THAT(Described(core.Arrived("3", "C")), ElementsAre("arrived 3", "start 3"));
  // Not every percentage is shown: 9 gives nothing, 23 is shown, and 27 gives nothing again.
  EXPECT_THAT(Described(core.Progress("1", 9)), IsEmpty());
  EXPECT_THAT(Described(core.Progress("1", 23)), ElementsAre("progress 1 23"));
  EXPECT_THAT(Described(core.Progress("1", 27)), IsEmpty());
  // The end of a run asks only for the record. The outcome follows when the caller reports through
  // RecordWritten that the line was written.
  EXPECT_THAT(Described(core.RunEnded("1", Success("A"))), ElementsAre("record 1 A success"));
  EXPECT_THAT(Described(core.RecordWritten("1", true)), ElementsAre("outcome 1 success"));
  EXPECT_THAT(Described(core.RunEnded("2", Failure("B"))), ElementsAre("record 2 B failed"));
  EXPECT_THAT(Described(core.RecordWritten("2", true)), ElementsAre("outcome 2 failed"));
  EXPECT_THAT(Described(core.RunEnded("3", Success("C"))), ElementsAre("record 3 C success"));
  // The last record closes the session. One failure among three devices is enough to turn the exit
  // status from 0 into 1.
  EXPECT_THAT(Described(core.RecordWritten("3", true)),
              ElementsAre("outcome 3 success", "summary 2 ok 1 failed 0 skipped", "finish 1"));
}

TEST(StationCore, JobsCapTheRunsAtOnceAndCountEndsAfterThatManyDevicesWithoutStartingMore) {
  StationCore core({.jobs = 1, .count = 2});
  EXPECT_THAT(Described(core.Arrived("1", "A")), ElementsAre("arrived 1", "start 1"));
  EXPECT_THAT(Described(core.Arrived("2", "B")), ElementsAre("arrived 2"));
  EXPECT_THAT(Described(core.Arrived("3", "C")), ElementsAre("arrived 3"));
  // The place is freed when the run ends, not when its record is written, so the waiting device
  // starts in the same answer that asks for the record.
  EXPECT_THAT(Described(core.RunEnded("1", Success("A"))),
              ElementsAre("record 1 A success", "start 2"));
  EXPECT_THAT(Described(core.RecordWritten("1", true)), ElementsAre("outcome 1 success"));
  EXPECT_THAT(Described(core.RunEnded("2", Success("B"))), ElementsAre("record 2 B success"));
  // The count of 2 is reached, so the device on port 3 never starts. It is not counted as skipped
  // either.
  EXPECT_THAT(Described(core.RecordWritten("2", true)),
              ElementsAre("outcome 2 success", "summary 2 ok 0 failed 0 skipped", "finish 0"));
}

TEST(StationCore, NeverFlashesASerialTwiceNorATwinOfADevicePresentOnAnotherPort) {
  StationCore core({});
  // Results that other tests cover are dropped here; the calls only bring the core into the state
  // needed.
  core.Arrived("1", "A");
  // a second device with the serial of one present: which one was meant cannot be told
  EXPECT_THAT(
      Described(core.Arrived("2", "A")),
      ElementsAre("arrived 2", "skipped 2 duplicate-serial", "record 2 A duplicate-serial"));
  core.RecordWritten("2", true);
  core.RunEnded("1", Success("A"));
  core.RecordWritten("1", true);
  // Both devices leave first, so that the skip on port 3 can come only from remembering the
  // flashed serial and not from a twin still present.
  core.Left("1");
  core.Left("2");
  // flashed already: plugged in again, on any port, it is left alone and not recorded again
  EXPECT_THAT(Described(core.Arrived("3", "A")),
              ElementsAre("arrived 3", "skipped 3 already flashed"));
  // The memory belongs to the serial and not to the port: port 1 takes a new serial at once.
  EXPECT_THAT(Described(core.Arrived("1", "B")), ElementsAre("arrived 1", "start 1"));
}

TEST(StationCore, ADeviceOutOfItsUpgradeModeWaitsAndIsTriedAgainUntilItAnswersOrLeaves) {
  StationCore core({.fixedBus = true, .retryMilliseconds = 2000});
  core.Arrived("1", "A");
  EXPECT_THAT(Described(core.RunEnded("1", NotInUpgradeMode())),
              ElementsAre("waiting 1", "retry 1 2000"));
  EXPECT_THAT(Described(core.RetryDue("1")), ElementsAre("start 1"));
  // The second miss asks for another retry but does not show "waiting" again, so a device that
  // stays silent does not fill the display.
  EXPECT_THAT(Described(core.RunEnded("1", NotInUpgradeMode())), ElementsAre("retry 1 2000"));
  // The only device on the fixed bus is gone, so the session ends. A device that was never flashed
  // counts neither as failed nor as skipped, and the status is 0.
  EXPECT_THAT(Described(core.Left("1")),
              ElementsAre("left 1", "summary 0 ok 0 failed 0 skipped", "finish 0"));
  // A retry asked for earlier may still fall due after the device has left; it must start nothing.
  EXPECT_THAT(Described(core.RetryDue("1")), IsEmpty());
}

TEST(StationCore, AnIdentifiedDeviceThatRefusesTheUpgradeIsRecordedNotWaitedFor) {
  StationCore core({});
  core.Arrived("1", "A");
  // Same result and exit as NotInUpgradeMode, but with a serial: that alone turns a wait into a
  // record.
  EXPECT_THAT(Described(core.RunEnded("1", {.result = "not-enabled", .exit = 2, .serial = "A"})),
              ElementsAre("record 1 A not-enabled"));
  core.Arrived("2", "B");
  // Exit 75 makes the record say "refused", whereas the same "failed" result with exit 1 is
  // recorded as "failed".
  EXPECT_THAT(Described(core.RunEnded("2", {.result = "failed", .exit = 75, .serial = "B"})),
              ElementsAre("record 2 B refused"));
}

TEST(StationCore, ASignalTakesNoNewDeviceClosesTheRunsAndEndsWithItsStatusOnceTheyEnd) {
  StationCore core({.jobs = 1});
  core.Arrived("1", "A");
  core.Arrived("2", "B");
  // SIGINT is 2. Only a signal for the runs is asked for; the station itself goes on until run 1
  // has ended.
  EXPECT_THAT(Described(core.Signalled(SIGINT)), ElementsAre("signal 2"));
  EXPECT_THAT(Described(core.Arrived("3", "C")), ElementsAre("arrived 3"));
  // The free place is not given to the device on port 2, which was waiting before the signal. The
  // run's "closed" is recorded as "cancelled".
  EXPECT_THAT(Described(core.RunEnded("1", {.result = "closed", .exit = 130, .serial = "A"})),
              ElementsAre("record 1 A cancelled"));
  // A cancelled run counts as failed, while the two devices that never started are not counted at
  // all. The status is 128 plus the signal: 128 + 2 = 130.
  EXPECT_THAT(Described(core.RecordWritten("1", true)),
              ElementsAre("outcome 1 cancelled", "summary 0 ok 1 failed 0 skipped", "finish 130"));
}

TEST(StationCore, ASecondSignalEndsTheStationAtOnceAndPassesItOnToTheRuns) {
  StationCore core({});
  core.Arrived("1", "A");
  core.Signalled(SIGTERM);
  // The status follows the second signal, SIGINT, hence 130 and not the 143 of SIGTERM. Run 1 has
  // not ended yet, so all totals are zero.
  EXPECT_THAT(Described(core.Signalled(SIGINT)),
              ElementsAre("signal 2", "summary 0 ok 0 failed 0 skipped", "finish 130"));
  // After the finish, a run that ends late asks for nothing, not even a record.
  EXPECT_THAT(Described(core.RunEnded("1", Success("A"))), IsEmpty());
}

TEST(StationCore, ThreeFailuresInARowOnAPortRaiseItsAlarmUntilADeviceThereSucceeds) {
  StationCore core({});
  // One whole visit of a failing device to port 1. Only the actions of RecordWritten are returned,
  // as the outcome and the alarm appear there. Each call uses a new serial, so that no earlier
  // visit of the same device plays a part.
  const auto fail = [&](const std::string& serial) {
    core.Arrived("1", serial);
    core.RunEnded("1", Failure(serial));
    const Actions shown = core.RecordWritten("1", true);
    core.Left("1");
    return Described(shown);
  };
  EXPECT_THAT(fail("A"), ElementsAre("outcome 1 failed"));
  EXPECT_THAT(fail("B"), ElementsAre("outcome 1 failed"));
  EXPECT_THAT(fail("C"), ElementsAre("outcome 1 failed", "alarm 1 CHECK PORT"));
  core.Arrived("1", "D");
  core.RunEnded("1", Success("D"));
  core.RecordWritten("1", true);
  core.Left("1");
  // The success of D started the row afresh: E is the first failure of a new row, so no alarm
  // follows.
  EXPECT_THAT(fail("E"), ElementsAre("outcome 1 failed"));
}

TEST(StationCore, ALostRecordLineTakesNoNewDeviceAndEndsWithStatus74) {
  StationCore core({.jobs = 1});
  core.Arrived("1", "A");
  core.Arrived("2", "B");
  EXPECT_THAT(Described(core.RunEnded("1", Success("A"))),
              ElementsAre("record 1 A success", "start 2"));
  // The outcome is shown although its record was lost, and run 2, already under way, is left to
  // finish.
  EXPECT_THAT(Described(core.RecordWritten("1", false)), ElementsAre("outcome 1 success"));
  core.Arrived("3", "C");
  core.RunEnded("2", Success("B"));
  // Both runs succeeded, yet the status is 74 because a line is missing from the record. The
  // device on port 3 is neither started nor waited for.
  EXPECT_THAT(Described(core.RecordWritten("2", true)),
              ElementsAre("outcome 2 success", "summary 2 ok 0 failed 0 skipped", "finish 74"));
}

}  // namespace
}  // namespace firmlink::station
