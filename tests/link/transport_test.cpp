// The report transport: staging, the reader's and writer's passes, and one exchange through the
// running worker threads.

#include "link/transport.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_hid_device.h"
#include "link/wait.h"

namespace firmlink {
namespace {

using platform::IoStatus;
using Report = FakeHidDevice::Report;

std::vector<std::uint8_t> Bytes(const ReportBuffer& buffer, std::size_t first, std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = buffer.Get(first + i);
  return bytes;
}

// Fills the buffer with a pattern that differs at every byte of a report.
void FillPattern(ReportBuffer& buffer) {
  for (std::size_t i = 0; i < kReportBufferSize; ++i) {
    buffer.Set(i, static_cast<std::uint8_t>(i * 7 + 1));
  }
}

class TransportTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeHidDevice> Open(std::uint16_t inputLength, std::uint16_t outputLength) {
    auto device = std::make_shared<FakeHidDevice>(platform::HidCaps{inputLength, outputLength});
    link->DeviceCaps.InputReportByteLength = inputLength;
    link->DeviceCaps.OutputReportByteLength = outputLength;
    SetDeviceHandle(*link, device);
    return device;
  }

  std::unique_ptr<LinkState> link = std::make_unique<LinkState>();
};

TEST_F(TransportTest, StagedReportWaitsForADeviceAndHoldsOffTheReader) {
  FillPattern(link->OutputReport);
  StageOutputReport(*link);
  WriterPass(*link);
  EXPECT_FALSE(ReaderPass(*link));
  EXPECT_EQ(link->SendPending.load(), 1u);

  auto device = Open(19, 64);
  const Report reply(19, 0x42);
  device->Send(reply);  // arrives while no read waits
  EXPECT_FALSE(ReaderPass(*link));
  EXPECT_TRUE(device->ReadLengths().empty());

  WriterPass(*link);
  EXPECT_EQ(link->SendPending.load(), 0u);
  EXPECT_EQ(device->Writes(), std::vector<Report>{Bytes(link->OutputReport, 0, 64)});

  EXPECT_TRUE(ReaderPass(*link));
  EXPECT_EQ(Bytes(link->InputReport, 0, 19), reply);
}

TEST_F(TransportTest, AReportStagedWhileTheWriteRunsIsNotLost) {
  auto device = Open(19, 64);
  // the answer lands and the window thread stages its next report before the write returns
  device->OnNextWrite([this] {
    link->OutputReport.Set(1, 0x22);
    StageOutputReport(*link);
  });
  link->OutputReport.Set(1, 0x11);
  StageOutputReport(*link);
  WriterPass(*link);
  EXPECT_EQ(link->SendPending.load(), 1u);

  WriterPass(*link);
  const std::vector<Report> writes = device->Writes();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0][1], 0x11);
  EXPECT_EQ(writes[1][1], 0x22);
}

TEST_F(TransportTest, ReportLengthsFollowTheCapsUpToTheBufferSize) {
  struct Case {
    std::uint16_t inputLength;
    std::uint16_t outputLength;
    std::size_t sent;     // bytes of the report the device sends
    std::size_t read;     // buffer length the read is given
    std::size_t stored;   // bytes of InputReport that change
    std::size_t written;  // bytes of the report written
  };
  const Case cases[] = {
      {19, 64, 19, 19, 19, 64},
      {64, 1024, 19, 64, 19, 1024},  // a short report leaves the rest of the input length alone
      {1024, 1024, 1024, 1024, 1024, 1024},
      {1025, 4096, 2000, 1024, 1024, 1024},
      {0xFFFF, 0xFFFF, 0xFFFF, 1024, 1024, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.inputLength) + "/" + std::to_string(c.outputLength));
    link = std::make_unique<LinkState>();
    link->InputReport.Fill(0, kReportBufferSize, 0xAA);
    FillPattern(link->OutputReport);
    auto device = Open(c.inputLength, c.outputLength);
    device->Send(Report(c.sent, 0x5A));

    StageOutputReport(*link);
    WriterPass(*link);
    ASSERT_TRUE(ReaderPass(*link));

    EXPECT_EQ(device->ReadLengths(), std::vector<std::size_t>{c.read});
    EXPECT_EQ(Bytes(link->InputReport, 0, c.stored), Report(c.stored, 0x5A));
    EXPECT_EQ(Bytes(link->InputReport, c.stored, kReportBufferSize - c.stored),
              Report(kReportBufferSize - c.stored, 0xAA));
    EXPECT_EQ(device->Writes(), std::vector<Report>{Bytes(link->OutputReport, 0, c.written)});
  }
}

TEST_F(TransportTest, OnlyAReadThatWaitedOrDeliveredLetsTheNextStartAtOnce) {
  struct Case {
    std::optional<IoStatus> failure;  // none: the device has a report queued
    bool goesOn;
  };
  const Case cases[] = {
      {std::nullopt, true},
      {IoStatus::kTimeout, true},
      {IoStatus::kError, false},
      {IoStatus::kGone, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure ? static_cast<int>(*c.failure) : -1);
    link = std::make_unique<LinkState>();
    auto device = Open(4, 4);
    const Report report{1, 2, 3, 4};
    if (c.failure) {
      device->FailReads(*c.failure);
    } else {
      device->Send(report);
    }
    const std::uint32_t generation = link->ReportStored.Generation();
    EXPECT_EQ(ReaderPass(*link), c.goesOn);
    EXPECT_EQ(Bytes(link->InputReport, 0, 4), c.failure ? Report(4, 0) : report);
    // a stored report, and only that, wakes a window thread that sleeps in a wait
    EXPECT_EQ(link->ReportStored.Generation() - generation, c.failure ? 0u : 1u);
  }
}

TEST_F(TransportTest, ExchangeThroughTheRunningWorkers) {
  StartLinkThreads(*link, [](const std::string& text) { ADD_FAILURE() << text; });
  link->InputReport.Fill(0, 19, 0xFF);
  FillPattern(link->OutputReport);
  StageOutputReport(*link);

  auto device = Open(19, 64);
  EXPECT_EQ(device->AwaitWrite(1), Bytes(link->OutputReport, 0, 64));

  Report identity(19);
  for (std::size_t i = 0; i < identity.size(); ++i) identity[i] = static_cast<std::uint8_t>(i + 8);
  device->Send(identity);
  EXPECT_EQ(WaitForInputByte(*link, WaitUse::kIdentify).outcome, WaitOutcome::kMatched);
  EXPECT_EQ(Bytes(link->InputReport, 0, 19), identity);
}

}  // namespace
}  // namespace firmlink
