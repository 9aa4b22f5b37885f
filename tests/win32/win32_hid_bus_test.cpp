// The HID bus on the setup and HID services: what Wine's bus lists (its virtual devices, of
// another vendor than the Norvane), opening, and the notification window that hears arrivals and
// removals of interfaces.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32/win32_hid_bus.h"

namespace firmlink::platform {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string IdText(const char* key, std::uint16_t id) {
  char text[16];
  std::snprintf(text, sizeof text, "%s%04x", key, static_cast<unsigned>(id));
  return text;
}

TEST(Win32HidBusTest, ListedInterfacesOpenWithTheIdsTheirPathsSpell) {
  Win32HidBus bus;
  const auto interfaces = bus.Enumerate();
  ASSERT_TRUE(interfaces.has_value());
  for (const HidInterfaceInfo& info : *interfaces) {
    SCOPED_TRACE(info.path);
    EXPECT_NE(Lower(info.path).find(IdText("vid_", info.vendorId)), std::string::npos);
    EXPECT_NE(Lower(info.path).find(IdText("pid_", info.productId)), std::string::npos);
    // none of them is a Norvane
    EXPECT_EQ(info.path.find("vid_0483"), std::string::npos);

    const OpenResult opened = bus.Open(info.path);
    if (!opened.device) continue;  // an interface the system keeps to itself (a keyboard)
    const auto attributes = opened.device->GetAttributes();
    ASSERT_TRUE(attributes.has_value());
    EXPECT_EQ(attributes->vendorId, info.vendorId);
    EXPECT_EQ(attributes->productId, info.productId);
    EXPECT_TRUE(opened.device->GetCaps().has_value());
  }
}

TEST(Win32HidBusTest, AnAbsentPathGivesTheSystemsError) {
  Win32HidBus bus;
  const OpenResult opened =
      bus.Open(R"(\\?\hid#vid_0483&pid_5750#absent#{4d1e55b2-f16f-11cf-88cb-001111000030})");
  EXPECT_EQ(opened.device, nullptr);
  EXPECT_NE(opened.error, 0);
}

TEST(Win32HidBusTest, ListenerHearsInterfaceArrivalAndRemovalOnly) {
  Win32HidBus bus;
  std::vector<HidChange> heard;
  bus.SetChangeListener([&](HidChange change) { heard.push_back(change); });
  HWND window = bus.NotificationWindow();
  ASSERT_NE(window, nullptr);

  DEV_BROADCAST_HDR interfaceHeader{sizeof(DEV_BROADCAST_HDR), DBT_DEVTYP_DEVICEINTERFACE, 0};
  DEV_BROADCAST_HDR volumeHeader{sizeof(DEV_BROADCAST_HDR), DBT_DEVTYP_VOLUME, 0};
  const auto send = [&](std::uint32_t event, DEV_BROADCAST_HDR* header) {
    SendMessageA(window, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(header));
  };
  send(DBT_DEVICEARRIVAL, &interfaceHeader);
  send(DBT_DEVICEARRIVAL, &volumeHeader);
  send(DBT_DEVICEREMOVECOMPLETE, &interfaceHeader);
  send(DBT_DEVICEREMOVECOMPLETE, &volumeHeader);
  send(DBT_DEVNODES_CHANGED, nullptr);
  EXPECT_EQ(heard, (std::vector<HidChange>{HidChange::kArrival, HidChange::kRemoval}));

  bus.SetChangeListener({});
  EXPECT_EQ(bus.NotificationWindow(), nullptr);
}

}  // namespace
}  // namespace firmlink::platform
