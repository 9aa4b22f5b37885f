// The simulated HID bus: enumeration, handles, removal, change events, latency and threads.
#include "sim/sim_bus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <tuple>
#include <utility>

#include "host_side.h"
#include "link/protocol.h"

namespace firmlink::sim {
namespace {

using platform::HidChange;
using platform::IoStatus;
using test::Bytes;

// Drives the simulated bus as a host would: devices are attached, listed, opened by path, written
// to, read from and removed. Detach and Snapshot take the number a device got when attached, which
// stays its own after others leave, while Open takes the path from the listing. Hooks and the
// change listener give a second view of the same traffic and changes, and the last test reads on
// one thread while another writes and takes snapshots.
constexpr std::chrono::seconds kPatience{10};  // only a broken bus ever waits this long

// The tuple holds copies of the compared fields, so whole listings can be checked with one ==.
auto Fields(const platform::HidInterfaceInfo& info) {
  return std::tuple(info.path, info.descriptionReadable, info.vendorId, info.productId);
}

std::vector<std::tuple<std::string, bool, std::uint16_t, std::uint16_t>> Listed(SimBus& bus) {
  std::vector<std::tuple<std::string, bool, std::uint16_t, std::uint16_t>> listed;
  const auto present = bus.Enumerate();
  for (const auto& info : *present) listed.push_back(Fields(info));
  return listed;
}

NorvaneConfig Device(std::uint16_t productId, bool descriptionReadable) {
  NorvaneConfig config;
  config.productId = productId;
  config.descriptionReadable = descriptionReadable;
  return config;
}

// Takes the first device still listed, which is not always number 0 once one has been detached;
// at(0) throws on an empty bus.
std::shared_ptr<platform::HidDevice> OpenFirst(SimBus& bus) {
  return bus.Open(bus.Enumerate()->at(0).path).device;
}

// The buffer is sized and zeroed before each read, so callers may pass an empty one and no byte of
// an earlier reply can pass for a new one.
platform::ReadResult Read(platform::HidDevice& device, Bytes& into,
                          std::chrono::milliseconds timeout = kPatience) {
  into.assign(kInputReportBytes, 0);
  return device.ReadInputReport(into, timeout);
}

TEST(SimBus, EnumeratesAttachedDevicesByPath) {
  SimBus bus;
  bus.Attach(Device(0x5750, true));
  bus.Attach(Device(0x5720, false));
  bus.Attach(Device(0x1234, true));
  using Row = std::tuple<std::string, bool, std::uint16_t, std::uint16_t>;
  // The number after the last # is the order of attaching. It is not reassigned: once device 1 is
  // gone, the third device is still #2.
  EXPECT_EQ(Listed(bus), (std::vector<Row>{{"sim#vid_0483&pid_5750#0", true, 0x0483, 0x5750},
                                           {"sim#vid_0483&pid_5720#1", false, 0x0483, 0x5720},
                                           {"sim#vid_0483&pid_1234#2", true, 0x0483, 0x1234}}));

  bus.Detach(1);

  EXPECT_EQ(Listed(bus), (std::vector<Row>{{"sim#vid_0483&pid_5750#0", true, 0x0483, 0x5750},
                                           {"sim#vid_0483&pid_1234#2", true, 0x0483, 0x1234}}));
  EXPECT_FALSE(bus.Open("sim#vid_0483&pid_5720#1").device);
  EXPECT_EQ(bus.Open("sim#vid_0483&pid_5720#1").error, kNoSuchDevice);
}

TEST(SimBus, CarriesReportsBothWaysAndShowsThemToTheHook) {
  SimBus bus;
  bus.Attach(Device(0x5720, true));
  std::vector<std::pair<bool, Bytes>> hooked;
  bus.SetReportHook([&](bool hostToDevice, std::span<const std::uint8_t> report) {
    // A span does not own its bytes, so the report is copied to be compared after the call.
    hooked.emplace_back(hostToDevice, Bytes(report.begin(), report.end()));
  });
  const auto device = OpenFirst(bus);
  ASSERT_TRUE(device);
  EXPECT_EQ(device->GetCaps()->inputReportByteLength, kInputReportBytes);
  EXPECT_EQ(device->GetCaps()->outputReportByteLength, kOutputReportBytes);
  EXPECT_EQ(device->GetAttributes()->vendorId, 0x0483);
  EXPECT_EQ(device->GetAttributes()->productId, 0x5720);

  ASSERT_EQ(device->WriteOutputReport(test::IdentifyReport()), IoStatus::kOk);
  Bytes reply;
  const auto read = Read(*device, reply);

  ASSERT_EQ(read.status, IoStatus::kOk);
  EXPECT_EQ(read.length, kInputReportBytes);
  EXPECT_EQ(reply[0], REPORT_ID_IDENTITY);
  // The hook must see the request before the reply, and the reply with the same bytes the reader
  // got.
  EXPECT_EQ(hooked,
            (std::vector<std::pair<bool, Bytes>>{{true, test::IdentifyReport()}, {false, reply}}));
  EXPECT_EQ(bus.Snapshot(0).Counts().identify, 1U);
}

TEST(SimBus, ADeviceOutsideUpgradeModeTakesReportsAndStaysSilent) {
  SimBus bus;
  NorvaneConfig config;
  config.upgradeMode = false;
  bus.Attach(config);
  const auto device = OpenFirst(bus);

  ASSERT_EQ(device->WriteOutputReport(test::IdentifyReport()), IoStatus::kOk);

  Bytes reply;
  // Silence is the expected result here, so the wait is kept to a millisecond instead of
  // kPatience.
  EXPECT_EQ(Read(*device, reply, std::chrono::milliseconds{1}).status, IoStatus::kTimeout);
  // The device's record holds the request alone, which shows that no reply was made, not merely
  // that none came in time.
  EXPECT_EQ(bus.Snapshot(0).Reports().size(), 1U);
}

TEST(SimBus, LatencyDelaysRepliesButKeepsTheirOrder) {
  // The expected time is one millisecond for each started 64 bytes: 1024 bytes take 16, 64 take 1,
  // and 65 already take 2.
  struct {
    Latency latency;
    std::size_t bytes;
    std::chrono::milliseconds expected;
  } const cases[] = {
      {Latency::kNone, kOutputReportBytes, std::chrono::milliseconds{0}},
      {Latency::kUsbFullSpeed, kOutputReportBytes, std::chrono::milliseconds{16}},
      {Latency::kUsbFullSpeed, 64, std::chrono::milliseconds{1}},
      {Latency::kUsbFullSpeed, 65, std::chrono::milliseconds{2}},
  };
  for (const auto& c : cases) EXPECT_EQ(WireTime(c.latency, c.bytes), c.expected) << c.bytes;

  SimBus bus;
  bus.Attach({}, Latency::kUsbFullSpeed);
  const auto device = OpenFirst(bus);
  device->WriteOutputReport(test::IdentifyReport());
  // Both requests go out before the first read, so two replies are pending together and their
  // order is put to the test.
  device->WriteOutputReport(test::StartReport());
  Bytes reply;
  ASSERT_EQ(Read(*device, reply).status, IoStatus::kOk);
  EXPECT_EQ(reply[0], REPORT_ID_IDENTITY);
  ASSERT_EQ(Read(*device, reply).status, IoStatus::kOk);
  EXPECT_EQ(reply[1], ACK_READY);
}

TEST(SimBus, ADetachedDeviceHasNoAttributesOrCaps) {
  SimBus bus;
  bus.Attach({});
  const auto device = OpenFirst(bus);

  bus.Detach(0);

  // The handle outlives the removal; its queries then give empty results.
  EXPECT_FALSE(device->GetAttributes());
  EXPECT_FALSE(device->GetCaps());
}

TEST(SimBus, ListenerHearsArrivalsAndRemovalsOutsideTheLock) {
  SimBus bus;
  std::vector<std::pair<HidChange, std::size_t>> heard;  // with the devices then listed
  // Calling Enumerate from the listener would block if the bus still held a plain mutex here. The
  // size it gives also shows that the change was already made when it was told.
  bus.SetChangeListener(
      [&](HidChange change) { heard.emplace_back(change, bus.Enumerate()->size()); });
  NorvaneConfig unplugging;
  // The device leaves at its first data report: that write still returns kOk and is counted, and
  // the next one gets kGone.
  unplugging.unplugAt = 1;

  bus.Attach({});
  const std::size_t second = bus.Attach(unplugging);
  bus.Detach(0);
  bus.Detach(0);  // already gone: nothing to hear
  // Device 0 is gone, so the first one listed is now the unplugging device.
  const auto device = bus.Open(bus.Enumerate()->at(0).path).device;
  device->WriteOutputReport(test::StartReport());
  const Bytes data = test::DataReport(REGION_FIRST, 100, Bytes(100, 0x5A));
  EXPECT_EQ(device->WriteOutputReport(data), IoStatus::kOk);

  EXPECT_EQ(device->WriteOutputReport(data), IoStatus::kGone);
  EXPECT_EQ(heard, (std::vector<std::pair<HidChange, std::size_t>>{{HidChange::kArrival, 1},
                                                                   {HidChange::kArrival, 2},
                                                                   {HidChange::kRemoval, 1},
                                                                   {HidChange::kRemoval, 0}}));
  // A snapshot can still be taken by number after the device has left the bus.
  EXPECT_TRUE(bus.Snapshot(second).Unplugged());
  EXPECT_EQ(bus.Snapshot(second).Counts().data, 1U);
}

TEST(SimBus, ReaderWriterAndInspectorRunTogether) {
  constexpr std::uint32_t kReports = 100;
  SimBus bus;
  bus.Attach({});
  const auto device = OpenFirst(bus);
  std::vector<Bytes> replies;
  std::thread reader([&] {
    Bytes reply;
    // The count is tested first, so the reader does not wait for a reply beyond the last one. A
    // failed read ends the loop early and shows up in the size check after the join.
    while (replies.size() < kReports && Read(*device, reply).status == IoStatus::kOk) {
      replies.push_back(reply);
    }
  });

  std::uint32_t seen = 0;
  for (std::uint32_t i = 0; i < kReports; ++i) {
    // An ASSERT here would return while the reader is still joinable, and destroying a joinable
    // std::thread ends the program.
    EXPECT_EQ(device->WriteOutputReport(test::IdentifyReport()), IoStatus::kOk);
    seen = std::max(seen, bus.Snapshot(0).Counts().identify);
  }
  reader.join();

  // This thread is the sole writer and takes a snapshot after each write, so the last snapshot
  // must count all 100.
  EXPECT_EQ(seen, kReports);
  // Only the reader touches replies until the join, which is why they are examined no earlier.
  ASSERT_EQ(replies.size(), kReports);
  for (const Bytes& reply : replies) EXPECT_EQ(reply[0], REPORT_ID_IDENTITY);
}

}  // namespace
}  // namespace firmlink::sim
