// The socket layer on POSIX systems, where sockets work without being started.
#pragma once

#include "platform/socket_layer.h"

namespace firmlink::platform {

class PosixSocketLayer final : public SocketLayer {
 public:
  bool Start() override { return true; }
};

}  // namespace firmlink::platform
