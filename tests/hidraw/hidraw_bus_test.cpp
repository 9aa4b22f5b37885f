// HidrawBus against a fake sysfs and device folder in a temporary folder: enumeration, opening by
// path text, and starting and stopping the hotplug monitor.
#include "platform/hidraw/hidraw_bus.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/hidraw/hotplug_monitor.h"

namespace firmlink::platform {
namespace {

namespace fs = std::filesystem;

struct FakeNode {
  std::string name;                   // hidrawN
  std::optional<std::string> uevent;  // the device's uevent file; nullopt: missing
  bool node = true;                   // whether the device file exists
};

class FakeSysfs : public ::testing::Test {
 protected:
  FakeSysfs()
      : root_(fs::temp_directory_path() /
              ("firmlink-hidraw-" + std::to_string(std::random_device{}()))) {
    fs::create_directories(Sys() / "class" / "hidraw");
    fs::create_directories(Dev());
  }
  ~FakeSysfs() override {
    std::error_code error;
    fs::remove_all(root_, error);
  }

  fs::path Sys() const { return root_ / "sys"; }
  fs::path Dev() const { return root_ / "dev"; }

  void Add(const FakeNode& fake) const {
    const fs::path device = Sys() / "class" / "hidraw" / fake.name / "device";
    fs::create_directories(device);
    if (fake.uevent) std::ofstream(device / "uevent") << *fake.uevent;
    if (fake.node) std::ofstream(Dev() / fake.name) << "";
  }

 private:
  fs::path root_;
};

std::string Uevent(const std::string& hidId, const std::string& name, const std::string& phys,
                   const std::string& uniq) {
  return "DRIVER=hid-generic\nHID_ID=" + hidId + "\nHID_NAME=" + name + "\nHID_PHYS=" + phys +
         "\nHID_UNIQ=" + uniq + "\nMODALIAS=hid:b0003g0001\n";
}

TEST_F(FakeSysfs, EnumeratesPresentNodesWithTheirIdsInThePathText) {
  const FakeNode nodes[] = {
      {"hidraw10",
       Uevent("0003:00000483:00005750", "Norvane", "usb-0000:00:14.0-2/input0", "NV00000001")},
      {"hidraw2", Uevent("0003:00000483:0000DF11", "Bootloader", "usb-0000:00:14.0-3/input0", "")},
      // unrelated, upper-case hex from the kernel, no name, and a serial number that spells a
      // matching path
      {"hidraw0",
       Uevent("0003:0000046D:0000C52B", "", "usb-0000:00:14.0-1/input2", "vid_0483&pid_5750#x")},
      {"hidraw1", Uevent("0005:00000483:00005720", "Norvane BT", "aa:bb:cc:dd:ee:ff", "")},
      // half removed: no uevent, no node
      {"hidraw3", std::nullopt},
      {"hidraw4", Uevent("0003:00000483:00005750", "Norvane", "usb-1/input0", ""), false},
      // not an id the kernel writes
      {"hidraw5", Uevent("0003:00000483", "Norvane", "usb-2/input0", "")},
      {"hidraw6", Uevent("0003:00000483:0001005750", "Norvane", "usb-3/input0", "")},
      {"hidraw7", "DRIVER=hid-generic\n"},
  };
  for (const FakeNode& node : nodes) Add(node);
  fs::create_directories(Sys() / "class" / "hidraw" / "hidrawX" / "device");

  HidrawBus bus(Sys(), Dev());
  const auto interfaces = bus.Enumerate();

  ASSERT_TRUE(interfaces.has_value());
  const std::string dev = Dev().string();
  const std::vector<HidInterfaceInfo> expected = {
      {dev + "/hidraw0#vid_046d&pid_c52b#usb-0000:00:14.0-1/input2#vid-0483-pid-5750-x", false,
       0x046D, 0xC52B, "vid_0483&pid_5750#x"},
      {dev + "/hidraw1#vid_0483&pid_5720#aa:bb:cc:dd:ee:ff#", true, 0x0483, 0x5720, ""},
      {dev + "/hidraw2#vid_0483&pid_df11#usb-0000:00:14.0-3/input0#", true, 0x0483, 0xDF11, ""},
      {dev + "/hidraw10#vid_0483&pid_5750#usb-0000:00:14.0-2/input0#NV00000001", true, 0x0483,
       0x5750, "NV00000001"},
  };
  ASSERT_EQ(interfaces->size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].path);
    EXPECT_EQ((*interfaces)[i].path, expected[i].path);
    EXPECT_EQ((*interfaces)[i].descriptionReadable, expected[i].descriptionReadable);
    EXPECT_EQ((*interfaces)[i].vendorId, expected[i].vendorId);
    EXPECT_EQ((*interfaces)[i].productId, expected[i].productId);
    // the serial string as the kernel holds it, not as the path text spells it
    EXPECT_EQ((*interfaces)[i].serial, expected[i].serial);
  }
}

TEST_F(FakeSysfs, WithoutTheClassFolderThereIsNoSetOfInterfaces) {
  HidrawBus bus(Sys() / "elsewhere", Dev());
  EXPECT_EQ(bus.Enumerate(), std::nullopt);
}

TEST_F(FakeSysfs, OpensTheNodeBeforeTheFirstHash) {
  Add({"hidraw0", Uevent("0003:00000483:00005750", "Norvane", "usb-1/input0", "NV1")});
  HidrawBus bus(Sys(), Dev());
  const std::string path = bus.Enumerate().value().at(0).path;

  const OpenResult opened = bus.Open(path);
  ASSERT_NE(opened.device, nullptr) << opened.error;
  // a plain file answers no hidraw ioctl: opened, but without attributes, as a failed query
  EXPECT_EQ(opened.device->GetAttributes(), std::nullopt);
  EXPECT_EQ(opened.device->GetCaps(), std::nullopt);

  const OpenResult missing = bus.Open(Dev().string() + "/hidraw9#vid_0483&pid_5750#usb-1#");
  EXPECT_EQ(missing.device, nullptr);
  EXPECT_EQ(missing.error, ENOENT);
}

// The monitor needs a netlink socket; where none can be made there is nothing to stop.
TEST(HotplugMonitor, StopsWhileWaitingForEvents) {
  for (const char* udevControl : {"/nonexistent/udev/control", "/"}) {
    SCOPED_TRACE(udevControl);
    auto monitor = HotplugMonitor::Start([](HidChange) {}, udevControl);
    if (!monitor) GTEST_SKIP() << "no netlink uevent socket here";
    monitor.reset();
  }
}

}  // namespace
}  // namespace firmlink::platform
