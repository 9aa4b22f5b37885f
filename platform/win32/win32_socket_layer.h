// The socket layer on Windows: Windows Sockets started for version 1.1, as start-up requires.
#pragma once

#include "platform/socket_layer.h"

namespace firmlink::platform {

class Win32SocketLayer final : public SocketLayer {
 public:
  Win32SocketLayer() = default;
  ~Win32SocketLayer() override;
  Win32SocketLayer(const Win32SocketLayer&) = delete;
  Win32SocketLayer& operator=(const Win32SocketLayer&) = delete;

  // WSAStartup for version 1.1; false when it fails or grants another version, which is then
  // given back with WSACleanup.
  bool Start() override;

 private:
  bool started_ = false;
};

}  // namespace firmlink::platform
