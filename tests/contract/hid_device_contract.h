// The contract every HidDevice keeps, written once: each implementation's suite instantiates
// HidDeviceContract with a peer that plays the other end of its device.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "platform/hid.h"

namespace firmlink::test {

using Bytes = std::vector<std::uint8_t>;

// Long enough for any report that is on its way; reaching it is the failure, never a result.
inline constexpr std::chrono::milliseconds kContractBound{30'000};

// One report as the other end received it, and the input report it answered with, as a read
// should give it back.
struct Exchange {
  Bytes request;
  Bytes answer;
};

// The other end of a device. Open makes the device (it may assert, so it is no constructor);
// InputReportBytes is the length of the device's input reports, which the link sizes its reads
// to; Request(n) is the n-th output report the other end answers, each answer different from the
// last; Serve waits for the next report the device sent and has the other end answer it; Leave
// takes the other end away, as pulling the plug does.
template <class Peer>
concept HidDevicePeer = std::default_initializable<Peer> && requires(Peer peer, std::size_t n) {
  peer.Open();
  { peer.Device() } -> std::convertible_to<std::shared_ptr<platform::HidDevice>>;
  { peer.InputReportBytes() } -> std::same_as<std::size_t>;
  { peer.Request(n) } -> std::convertible_to<Bytes>;
  { peer.Serve() } -> std::same_as<Exchange>;
  peer.Leave();
};

// For peers that stand in for the device and answer anything: full-length output reports and
// input reports as long as the Norvane's, numbered so that no two in a row are alike.
inline constexpr std::size_t kStandInInputBytes = 64;
inline Bytes NumberedRequest(std::size_t n) {
  Bytes report(1024);
  for (std::size_t i = 0; i < report.size(); ++i) report[i] = static_cast<std::uint8_t>(i * 7 + n);
  report[0] = 1;
  return report;
}
inline Bytes NumberedAnswer(std::size_t n) {
  Bytes report(kStandInInputBytes, static_cast<std::uint8_t>(n + 1));
  report[0] = 3;
  return report;
}

template <class Peer>
class HidDeviceContract : public ::testing::Test {
  static_assert(HidDevicePeer<Peer>);

 protected:
  static constexpr std::uint8_t kUntouched = 0xEE;

  void SetUp() override { Reopen(); }

  // A new other end and device, for cases that need one per row.
  void Reopen() {
    device_.reset();
    peer_.reset();
    peer_ = std::make_unique<Peer>();
    ASSERT_NO_FATAL_FAILURE(peer_->Open());
    device_ = peer_->Device();
    ASSERT_TRUE(device_);
  }

  // Writes request n and has it answered. The other end answers only once the write has
  // returned, so a write that waited for its answer would not come back in time.
  Bytes Ask(std::size_t n) {
    const Bytes request = peer_->Request(n);
    EXPECT_EQ(device_->WriteOutputReport(request), platform::IoStatus::kOk);
    const Exchange served = peer_->Serve();
    EXPECT_EQ(served.request, request);
    return served.answer;
  }

  // One read sized to the input report, as the link reads.
  platform::ReadResult ReadInto(Bytes& into,
                                std::chrono::milliseconds timeout = kContractBound) const {
    into.assign(peer_->InputReportBytes(), kUntouched);
    const platform::ReadResult result = device_->ReadInputReport(into, timeout);
    into.resize(std::min(result.length, into.size()));
    return result;
  }
  Bytes Read(platform::IoStatus expected,
             std::chrono::milliseconds timeout = kContractBound) const {
    Bytes into;
    EXPECT_EQ(ReadInto(into, timeout).status, expected);
    return into;
  }

  std::unique_ptr<Peer> peer_;
  std::shared_ptr<platform::HidDevice> device_;
};

TYPED_TEST_SUITE_P(HidDeviceContract);

TYPED_TEST_P(HidDeviceContract, ReportsQueuedBeforeAnyReadComeOnePerReadInOrder) {
  std::vector<Bytes> answers;
  for (std::size_t n = 0; n < 3; ++n) answers.push_back(this->Ask(n));
  // compared pairwise: GCC 12 at -O3 warns falsely when byte vectors are ordered in a std::set
  ASSERT_TRUE(answers[0] != answers[1] && answers[1] != answers[2] && answers[0] != answers[2])
      << "the peer's answers must differ, or their order goes unseen";

  for (const Bytes& answer : answers) EXPECT_EQ(this->Read(platform::IoStatus::kOk), answer);
}

TYPED_TEST_P(HidDeviceContract, AReadThatTimesOutCopiesNothingAndTheNextReadStillWorks) {
  // at once, and after a real wait, which leaves a pending read to cancel on some systems
  for (const std::chrono::milliseconds timeout :
       {std::chrono::milliseconds{0}, std::chrono::milliseconds{20}}) {
    SCOPED_TRACE(timeout.count());
    Bytes into(this->peer_->InputReportBytes(), this->kUntouched);
    const platform::ReadResult result = this->device_->ReadInputReport(into, timeout);
    EXPECT_EQ(result.status, platform::IoStatus::kTimeout);
    EXPECT_EQ(result.length, 0U);
    EXPECT_EQ(into, Bytes(into.size(), this->kUntouched));
  }
  const Bytes answer = this->Ask(0);
  EXPECT_EQ(this->Read(platform::IoStatus::kOk), answer);
}

TYPED_TEST_P(HidDeviceContract, AShortBufferGetsTheStartOfAReportAndTheRestIsDropped) {
  constexpr std::size_t kShort = 3;
  const Bytes cut = this->Ask(0);
  const Bytes next = this->Ask(1);
  ASSERT_GT(cut.size(), kShort);

  Bytes into(cut.size(), this->kUntouched);
  const platform::ReadResult result =
      this->device_->ReadInputReport(std::span(into).first(kShort), kContractBound);

  ASSERT_EQ(result.status, platform::IoStatus::kOk);
  EXPECT_EQ(result.length, kShort);
  Bytes expected(cut.size(), this->kUntouched);
  std::copy_n(cut.begin(), kShort, expected.begin());
  EXPECT_EQ(into, expected);
  EXPECT_EQ(this->Read(platform::IoStatus::kOk), next);
}

TYPED_TEST_P(HidDeviceContract, AReaderAndAWriterRunAtOnceOnTwoThreads) {
  constexpr std::size_t kRounds = 20;
  std::vector<Bytes> read;
  std::thread reader([this, &read] {
    Bytes into;
    while (read.size() < kRounds && this->ReadInto(into).status == platform::IoStatus::kOk) {
      read.push_back(into);
    }
  });
  std::vector<Bytes> answers;
  for (std::size_t round = 0; round < kRounds; ++round) answers.push_back(this->Ask(round));
  reader.join();

  EXPECT_EQ(read, answers);
}

TYPED_TEST_P(HidDeviceContract, OnceTheOtherEndLeavesEveryCallIsGone) {
  enum class First : std::uint8_t { kRead, kWaitingRead, kWrite };
  struct Row {
    First first;
    const char* name;
  };
  const Bytes request = this->peer_->Request(0);
  for (const Row row : {Row{First::kRead, "read first"}, Row{First::kWaitingRead, "a read waits"},
                        Row{First::kWrite, "write first"}}) {
    SCOPED_TRACE(row.name);
    ASSERT_NO_FATAL_FAILURE(this->Reopen());
    switch (row.first) {
      case First::kRead:
        this->peer_->Leave();
        this->Read(platform::IoStatus::kGone);
        break;
      case First::kWaitingRead: {
        // the read may already wait when the other end leaves: it is woken, not left to time out
        platform::ReadResult waiting;
        std::thread reader([this, &waiting] {
          Bytes into;
          waiting = this->ReadInto(into);
        });
        this->peer_->Leave();
        reader.join();
        EXPECT_EQ(waiting.status, platform::IoStatus::kGone);
        break;
      }
      case First::kWrite:
        this->peer_->Leave();
        EXPECT_EQ(this->device_->WriteOutputReport(request), platform::IoStatus::kGone);
        break;
    }
    this->Read(platform::IoStatus::kGone);
    EXPECT_EQ(this->device_->WriteOutputReport(request), platform::IoStatus::kGone);
    this->Read(platform::IoStatus::kGone, std::chrono::milliseconds{0});
  }
}

REGISTER_TYPED_TEST_SUITE_P(HidDeviceContract, ReportsQueuedBeforeAnyReadComeOnePerReadInOrder,
                            AReadThatTimesOutCopiesNothingAndTheNextReadStillWorks,
                            AShortBufferGetsTheStartOfAReportAndTheRestIsDropped,
                            AReaderAndAWriterRunAtOnceOnTwoThreads,
                            OnceTheOtherEndLeavesEveryCallIsGone);

}  // namespace firmlink::test
