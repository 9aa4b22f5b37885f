// The socket-layer seam: whatever the platform needs started before sockets can be used.
#pragma once

namespace firmlink::platform {

class SocketLayer {
 public:
  virtual ~SocketLayer() = default;

  // False when sockets cannot be used at all.
  virtual bool Start() = 0;
};

}  // namespace firmlink::platform
