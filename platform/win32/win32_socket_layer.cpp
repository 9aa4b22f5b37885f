/*
 * Pairs a successful WSAStartup with one WSACleanup: started_ lets a repeated Start return at once
 * and tells the destructor whether there is anything to give back.
 */
#include "platform/win32/win32_socket_layer.h"

#include <winsock2.h>

namespace firmlink::platform {
namespace {

constexpr WORD kVersion = MAKEWORD(1, 1);

}  // namespace

Win32SocketLayer::~Win32SocketLayer() {
  if (started_) WSACleanup();
}

bool Win32SocketLayer::Start() {
  if (started_) return true;
  WSADATA granted{};
  if (WSAStartup(kVersion, &granted) != 0) return false;
  if (granted.wVersion != kVersion) {
    WSACleanup();
    return false;
  }
  started_ = true;
  return true;
}

}  // namespace firmlink::platform
