// The simulated Norvane on uhid: what it tells the kernel, that it answers reports exactly as the
// Norvane does, what it refuses, its summary line, and its report descriptor as hidraw reads it.
#include "sim/uhid/uhid_norvane.h"

#include <gtest/gtest.h>
#include <linux/input.h>
#include <linux/uhid.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/hidraw/report_descriptor.h"
#include "sim/sha256.h"
#include "sim/uhid/device_summary.h"
#include "sim/uhid/norvane_descriptor.h"
#include "tests/sim/host_side.h"

namespace firmlink::sim {
namespace {

using test::Bytes;

TEST(NorvaneReportDescriptor, GivesHidrawTheNorvanesReportLengths) {
  const auto layout = platform::ParseReportDescriptor(NorvaneReportDescriptor());
  // An assertion that stops the test, as the next lines dereference the optional.
  ASSERT_TRUE(layout.has_value());
  EXPECT_EQ(*layout, (platform::ReportLayout{63, 1023, true}));
  // The parsed layout is turned into the capabilities the host works with, and these must agree
  // with the protocol's own report lengths.
  const platform::HidCaps caps = platform::CapsOf(*layout);
  EXPECT_EQ(caps.inputReportByteLength, kInputReportBytes);
  EXPECT_EQ(caps.outputReportByteLength, kOutputReportBytes);
}

uhid_event Event(std::uint32_t type) {
  uhid_event event{};
  event.type = type;
  return event;
}

// An output report as the kernel hands it to a uhid device. The size field tells how much of the
// fixed data array counts. The copy does not check bounds, so the report must fit in that array.
uhid_event Output(const Bytes& report) {
  uhid_event event = Event(UHID_OUTPUT);
  event.u.output.size = static_cast<std::uint16_t>(report.size());
  event.u.output.rtype = UHID_OUTPUT_REPORT;
  std::ranges::copy(report, event.u.output.data);
  return event;
}

// The text fields of uhid are arrays of unsigned bytes. The string ends at the first zero byte, so
// the field must hold one.
std::string Field(const std::uint8_t* text) {
  return reinterpret_cast<const char*>(text);
}

// A socket pair that keeps message boundaries, as /dev/uhid does: the device side for the
// UhidNorvane, the kernel side for the test.
class UhidNorvaneTest : public ::testing::Test {
 protected:
  // Throws because the fatal assertions of GoogleTest cannot be used in a constructor. When it
  // throws, the destructor does not run, and there is no descriptor to close yet.
  UhidNorvaneTest() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
      throw std::system_error(errno, std::system_category(), "socketpair");
    }
    deviceSide_ = fds[0];
    kernelSide_ = fds[1];
  }
  ~UhidNorvaneTest() override {
    ::close(deviceSide_);
    ::close(kernelSide_);
  }

  // Returns void because ASSERT_EQ needs that. The whole structure goes out in one write and so
  // arrives as one message.
  void Put(const uhid_event& event) {
    ASSERT_EQ(::write(kernelSide_, &event, sizeof event), static_cast<ssize_t>(sizeof event));
  }
  // The device's next event, or nullopt when it wrote none: it writes before HandleEvent returns,
  // so nothing arrives later.
  std::optional<uhid_event> Take() {
    // A timeout of 0 only asks whether a message is there now, so a test that expects no answer
    // loses no time.
    pollfd ready{kernelSide_, POLLIN, 0};
    if (poll(&ready, 1, 0) != 1) return std::nullopt;
    uhid_event event{};
    // ADD_FAILURE marks the test as failed but goes on, as a fatal assertion cannot be used in a
    // function that returns a value.
    if (::read(kernelSide_, &event, sizeof event) != static_cast<ssize_t>(sizeof event)) {
      ADD_FAILURE() << "short event";
    }
    return event;
  }
  // Hands the device one event and returns its answer.
  std::optional<uhid_event> Exchange(UhidNorvane& device, const uhid_event& event) {
    // All of this runs on one thread, so the event must be queued before the device is told to
    // read it.
    Put(event);
    device.HandleEvent();
    return Take();
  }

  int deviceSide_ = -1;
  int kernelSide_ = -1;
};

TEST_F(UhidNorvaneTest, CreatesTheDeviceAsAUsbNorvaneAndRemovesItAtTheEnd) {
  // The product ID in the options is read as hexadecimal: pid=5720 must reach the kernel as
  // 0x5720.
  SimDeviceSpec spec = ParseSimOptions("pid=5720,serial=NV00005720", Latency::kNone);
  {
    // The inner scope ends the device's life before the test does, so that the event written by
    // its destructor can still be read below.
    const UhidNorvane device(deviceSide_, spec);
    const auto created = Take();
    ASSERT_TRUE(created.has_value());
    ASSERT_EQ(created->type, UHID_CREATE2);
    const uhid_create2_req& create = created->u.create2;
    EXPECT_EQ(create.bus, BUS_USB);
    EXPECT_EQ(create.vendor, 0x0483U);
    EXPECT_EQ(create.product, 0x5720U);
    EXPECT_EQ(Field(create.name), kUhidName);
    EXPECT_EQ(Field(create.phys), kUhidPhys);
    EXPECT_EQ(Field(create.uniq), "NV00005720");
    const auto descriptor = NorvaneReportDescriptor();
    // The size is settled first, as the comparison below builds its range from rd_size.
    ASSERT_EQ(create.rd_size, descriptor.size());
    EXPECT_TRUE(
        std::ranges::equal(descriptor, Bytes(create.rd_data, create.rd_data + create.rd_size)));
    // Creation writes exactly one event; anything more would be taken for the answer to a later
    // report.
    EXPECT_FALSE(Take().has_value());
  }
  const auto destroyed = Take();
  ASSERT_TRUE(destroyed.has_value());
  EXPECT_EQ(destroyed->type, UHID_DESTROY);
}

TEST_F(UhidNorvaneTest, AnswersOutputReportsAsTheNorvaneDoesAndSumsUpItsPayload) {
  const SimDeviceSpec spec = ParseSimOptions("", Latency::kNone);
  UhidNorvane device(deviceSide_, spec);
  // Removes the creation event; otherwise the first Exchange would return it as the answer to the
  // identify report.
  Take();
  EXPECT_EQ(DeviceSummary(device.Device()),
            "serial=NV00000001 pid=5750 version=01.00.00 identify=0 checks=0 starts=0 "
            "data_reports=0 completed=0 payload_length=0 payload_sha256=none");

  // a payload of one whole block and a part of the next, sent the way the host sends it
  constexpr std::uint32_t kPayload = 1500;
  // Two full blocks of storage, since both data reports carry a whole block. Only the first 1500
  // bytes are payload; the rest of the second block is padding.
  const Bytes storage = test::PatternBytes(2 * kBlockBytes);
  const std::vector<Bytes> reports = {
      test::IdentifyReport(),
      test::CheckReport("02.00.00", 0),
      test::StartReport(),
      test::DataReport(REGION_FIRST, kPayload, std::span(storage).first(kBlockBytes)),
      test::DataReport(REGION_FIRST, kPayload, std::span(storage).subspan(kBlockBytes)),
      test::LeaveReport(),
  };
  // A second Norvane with the same configuration gets the same reports in the same order, so both
  // move through the same states and its answers serve as the expected ones.
  Norvane reference(spec.config);
  for (std::size_t i = 0; i < reports.size(); ++i) {
    SCOPED_TRACE(i);
    const auto expected = reference.HandleOutputReport(reports[i]);
    const auto answer = Exchange(device, Output(reports[i]));
    // A report without an answer is a valid case too, but then both devices must stay silent.
    ASSERT_EQ(answer.has_value(), expected.has_value());
    if (!answer) continue;
    ASSERT_EQ(answer->type, UHID_INPUT2);
    ASSERT_EQ(answer->u.input2.size, kInputReportBytes);
    EXPECT_EQ(Bytes(answer->u.input2.data, answer->u.input2.data + answer->u.input2.size),
              *expected);
  }

  // The hash covers the 1500 payload bytes only, so a device that counted the padding as payload
  // would fail here.
  const Bytes payload(storage.begin(), storage.begin() + kPayload);
  // The version has moved from 01.00.00 to the 02.00.00 that the check report announced, and each
  // step of the upgrade is counted once, with two data reports.
  EXPECT_EQ(DeviceSummary(device.Device()),
            "serial=NV00000001 pid=5750 version=02.00.00 identify=1 checks=1 starts=1 "
            "data_reports=2 completed=1 payload_length=1500 payload_sha256=" +
                Sha256Hex(payload));
}

// One event for the device and the type of answer it must give.
struct Refusal {
  const char* name;
  uhid_event event;
  std::optional<std::uint32_t> answerType;  // nullopt: no answer
};

// The id identifies the request, and the reply must repeat it. The tests use 7 here and 9 for the
// set request, so that a mixed-up id shows.
uhid_event GetReport(std::uint32_t id) {
  uhid_event event = Event(UHID_GET_REPORT);
  event.u.get_report.id = id;
  event.u.get_report.rnum = REPORT_ID_IDENTITY;
  event.u.get_report.rtype = UHID_FEATURE_REPORT;
  return event;
}

uhid_event SetReport(std::uint32_t id) {
  uhid_event event = Event(UHID_SET_REPORT);
  event.u.set_report.id = id;
  event.u.set_report.rnum = REPORT_ID_COMMAND;
  event.u.set_report.size = 1;
  return event;
}

TEST_F(UhidNorvaneTest, RefusesReportRequestsAndLeavesOtherEventsUnanswered) {
  const Refusal refusals[] = {
      {"get report", GetReport(7), UHID_GET_REPORT_REPLY},
      {"set report", SetReport(9), UHID_SET_REPORT_REPLY},
      {"start", Event(UHID_START), std::nullopt},
      {"open", Event(UHID_OPEN), std::nullopt},
      {"close", Event(UHID_CLOSE), std::nullopt},
      {"a device outside upgrade mode", Output(test::IdentifyReport()), std::nullopt},
  };
  // In normal mode the device is outside its upgrade mode, which is why the identify report in the
  // table must go unanswered.
  UhidNorvane device(deviceSide_, ParseSimOptions("mode=normal", Latency::kNone));
  Take();
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    const auto answer = Exchange(device, refusal.event);
    ASSERT_EQ(answer.has_value(), refusal.answerType.has_value());
    if (!answer) continue;
    EXPECT_EQ(answer->type, *refusal.answerType);
    if (answer->type == UHID_GET_REPORT_REPLY) {
      EXPECT_EQ(answer->u.get_report_reply.id, 7U);
      // A refusal is a reply with an error and no data. Staying silent would leave the requester
      // waiting for its answer.
      EXPECT_NE(answer->u.get_report_reply.err, 0);
      EXPECT_EQ(answer->u.get_report_reply.size, 0);
    } else {
      EXPECT_EQ(answer->u.set_report_reply.id, 9U);
      EXPECT_NE(answer->u.set_report_reply.err, 0);
    }
  }
}

TEST_F(UhidNorvaneTest, FailsWhenNoEventCanBeRead) {
  UhidNorvane device(deviceSide_, ParseSimOptions("", Latency::kNone));
  // reads now end at once with nothing; a loop that took that for an event would spin
  ASSERT_EQ(shutdown(deviceSide_, SHUT_RD), 0);
  // With reading shut down and nothing queued, read returns 0, which sets no errno; the device
  // must still treat it as a failure and throw.
  EXPECT_THROW(device.HandleEvent(), std::system_error);
}

}  // namespace
}  // namespace firmlink::sim
