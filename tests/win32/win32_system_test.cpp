// The system seams on Windows: the single-instance semaphore, bringing the running instance's
// dialog forward, and the start of Windows Sockets.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <memory>
#include <string>

#include "platform/win32/win32_single_instance.h"
#include "platform/win32/win32_socket_layer.h"

namespace firmlink::platform {
namespace {

// Names of this test process's own, so that nothing else running under Wine can hold them.
std::string Unique(const char* what) {
  return std::string("firmlink-test-") + what + "-" + std::to_string(GetCurrentProcessId());
}

TEST(Win32SingleInstanceTest, TheFirstHoldsTheMarkerUntilItEnds) {
  const std::string marker = Unique("marker");
  auto first = std::make_unique<Win32SingleInstance>(marker, "caption");
  EXPECT_EQ(first->Acquire(), InstanceStatus::kFirst);
  EXPECT_EQ(first->Acquire(), InstanceStatus::kFirst);

  Win32SingleInstance second(marker, "caption");
  EXPECT_EQ(second.Acquire(), InstanceStatus::kAlreadyRunning);
  // the second closed its handle again: it does not keep the marker alive
  first.reset();
  Win32SingleInstance third(marker, "caption");
  EXPECT_EQ(third.Acquire(), InstanceStatus::kFirst);
}

TEST(Win32SingleInstanceTest, RaiseBringsTheShownDialogForwardAndLeavesAHiddenOneAlone) {
  const std::string caption = Unique("dialog");
  Win32SingleInstance second(Unique("unused"), caption);
  EXPECT_FALSE(second.RequestRaise());

  const struct {
    const char* name;
    int show;  // how the running instance's window is
    bool visibleAfter;
  } cases[] = {
      {"minimised", SW_SHOWMINIMIZED, true},
      {"shown", SW_SHOWNORMAL, true},
      {"not shown yet", SW_HIDE, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // a window of the class the dialog manager gives dialogs, as the running instance's is
    HWND window = CreateWindowExA(0, "#32770", caption.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, c.show);

    EXPECT_TRUE(second.RequestRaise());
    EXPECT_EQ(IsWindowVisible(window) != FALSE, c.visibleAfter);
    EXPECT_FALSE(IsIconic(window));
    DestroyWindow(window);
  }
}

TEST(Win32SocketLayerTest, StartsWindowsSocketsForVersionOneOne) {
  Win32SocketLayer sockets;
  ASSERT_TRUE(sockets.Start());
  EXPECT_TRUE(sockets.Start());
  const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  EXPECT_NE(socket, INVALID_SOCKET);
  if (socket != INVALID_SOCKET) closesocket(socket);
}

}  // namespace
}  // namespace firmlink::platform
