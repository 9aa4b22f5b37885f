// HidrawDevice: an opened hidraw node of the Linux kernel as the link's HID device. Reads wait on
// the node with poll, so the reader never blocks past its timeout and a removed device is seen
// as gone rather than waited on.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/hid.h"
#include "platform/hidraw/device_lock.h"

namespace firmlink::platform {

// What the node tells about the device, read once when it is opened.
struct HidrawDeviceInfo {
  std::optional<HidAttributes> attributes;
  std::optional<HidCaps> caps;
  // Whether reports carry their id byte on the wire. The node leaves it out when the descriptor
  // numbers no reports; reads then put a 0 id byte in front, as the callers expect.
  bool reportIds = true;
};

class HidrawDevice final : public HidDevice {
 public:
  // The longest a write waits for the node to take a report: one period of the writer.
  static constexpr std::chrono::milliseconds kWriteWait{25};

  // Opens the node read/write, non-blocking and close-on-exec, and reads the attributes (raw-info
  // ioctl) and report layout (descriptor ioctls), each nullopt when its ioctl fails or the
  // descriptor is malformed. On failure the device is null and error holds errno (EACCES or
  // EPERM: no rights to the node). The node is locked for the device's lifetime (DeviceLock); a
  // node another process holds is not opened: error is EWOULDBLOCK and heldBy names the holder.
  static OpenResult Open(const std::string& node);

  // Takes ownership of fd: a hidraw node, or any descriptor that carries one report per message.
  // It should be non-blocking, so that a report that poll announced but another reader took
  // cannot block a read. The device keeps lock until it is destroyed.
  HidrawDevice(int fd, HidrawDeviceInfo info, std::shared_ptr<DeviceLock> lock = nullptr);
  ~HidrawDevice() override;
  HidrawDevice(const HidrawDevice&) = delete;
  HidrawDevice& operator=(const HidrawDevice&) = delete;

  std::optional<HidAttributes> GetAttributes() override { return info_.attributes; }
  std::optional<HidCaps> GetCaps() override { return info_.caps; }
  // kGone once poll reports a hang-up or error on the node, or a read ends the file or fails with
  // ENODEV or EIO (the node's answer once its device is removed). Interrupted waits go on until
  // the timeout.
  ReadResult ReadInputReport(std::span<std::uint8_t> into,
                             std::chrono::milliseconds timeout) override;
  // Waits at most kWriteWait for the node to take the report, then writes it whole. kGone on a
  // hang-up, ENODEV or EPIPE; kError when the node does not take it in time or takes part of it.
  IoStatus WriteOutputReport(std::span<const std::uint8_t> report) override;

 private:
  IoStatus Gone();

  const int fd_;
  const HidrawDeviceInfo info_;
  const std::shared_ptr<DeviceLock> lock_;
  std::atomic<bool> gone_{false};
};

}  // namespace firmlink::platform
