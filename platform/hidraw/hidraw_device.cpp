// Reads and writes of one report on a hidraw node, bounded in time with poll.
#include "platform/hidraw/hidraw_device.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>

#include "platform/hidraw/report_descriptor.h"

namespace firmlink::platform {
namespace {

using Clock = std::chrono::steady_clock;

// poll reports these in revents without being asked for them, so the callers request just POLLIN
// or POLLOUT.
constexpr short kGoneEvents = POLLERR | POLLHUP | POLLNVAL;

// Whole milliseconds left, rounded up so that poll does not return just before the deadline.
int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // The lower bound matters because poll takes a negative timeout as "wait forever"; a deadline
  // already passed becomes 0, a check without waiting.
  return static_cast<int>(
      std::clamp<std::chrono::milliseconds::rep>(left, 0, std::numeric_limits<int>::max()));
}

// The two queries are independent: a failed raw-info call still leaves the layout to be read.
// Without a usable descriptor caps stays empty and reportIds keeps its default of true, so reads
// add no id byte.
HidrawDeviceInfo QueryNode(int fd) {
  HidrawDeviceInfo info;
  hidraw_devinfo raw{};
  if (ioctl(fd, HIDIOCGRAWINFO, &raw) == 0) {
    // the raw info carries no release number
    info.attributes = HidAttributes{static_cast<std::uint16_t>(raw.vendor),
                                    static_cast<std::uint16_t>(raw.product), 0};
  }
  int size = 0;
  hidraw_report_descriptor descriptor{};
  if (ioctl(fd, HIDIOCGRDESCSIZE, &size) != 0 || size < 0 || size > HID_MAX_DESCRIPTOR_SIZE) {
    return info;
  }
  // The descriptor ioctl takes the number of bytes to copy from this field, so it has to be set
  // before the call.
  descriptor.size = static_cast<std::uint32_t>(size);
  if (ioctl(fd, HIDIOCGRDESC, &descriptor) != 0) return info;
  if (const auto layout =
          ParseReportDescriptor(std::span(descriptor.value).first(descriptor.size))) {
    info.caps = CapsOf(*layout);
    info.reportIds = layout->reportIds;
  }
  return info;
}

}  // namespace

OpenResult HidrawDevice::Open(const std::string& node) {
  const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {nullptr, errno, std::nullopt};
  DeviceLockResult locked = DeviceLock::Acquire(fd);
  // Only a reported holder stops the open. With any other outcome the device is built with
  // whatever lock came back.
  if (locked.heldBy) {
    ::close(fd);
    return {nullptr, EWOULDBLOCK, locked.heldBy};
  }
  return {std::make_shared<HidrawDevice>(fd, QueryNode(fd), std::move(locked.lock)), 0,
          std::nullopt};
}

HidrawDevice::HidrawDevice(int fd, HidrawDeviceInfo info, std::shared_ptr<DeviceLock> lock)
    : fd_(fd), info_(std::move(info)), lock_(std::move(lock)) {}

HidrawDevice::~HidrawDevice() {
  ::close(fd_);
}

// The flag is never cleared, so once either direction sees the device gone, later reads and writes
// return kGone without touching the node. Relaxed order is enough because no other data is
// published through it.
IoStatus HidrawDevice::Gone() {
  gone_.store(true, std::memory_order_relaxed);
  return IoStatus::kGone;
}

ReadResult HidrawDevice::ReadInputReport(std::span<std::uint8_t> into,
                                         std::chrono::milliseconds timeout) {
  if (gone_.load(std::memory_order_relaxed)) return {IoStatus::kGone, 0};
  // For unnumbered reports the node's data goes in one byte further on. An 8-byte report read into
  // a 9-byte buffer fills into[1] to into[8], into[0] becomes 0 and the result is 9. An empty
  // buffer has no room for the id, and subspan(1) on it would be out of range.
  const std::size_t idBytes = info_.reportIds || into.empty() ? 0 : 1;
  const std::span<std::uint8_t> target = into.subspan(idBytes);
  // One deadline spans all retries, so interruptions do not lengthen the wait. A zero timeout
  // still polls once and takes a report that is ready.
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    pollfd watch{fd_, POLLIN, 0};
    const int ready = poll(&watch, 1, MillisecondsUntil(deadline));
    if (ready == 0) return {IoStatus::kTimeout, 0};
    if (ready < 0) {
      if (errno != EINTR) return {IoStatus::kError, 0};
    } else if ((watch.revents & kGoneEvents) != 0) {
      return {Gone(), 0};
    } else {
      const ssize_t got = ::read(fd_, target.data(), target.size());
      if (got > 0 || (got == 0 && target.empty())) {
        if (idBytes != 0) into[0] = 0;
        return {IoStatus::kOk, static_cast<std::size_t>(got) + idBytes};
      }
      // a report is never empty, so nothing read means the other end closed
      if (got == 0 || errno == ENODEV || errno == EIO) return {Gone(), 0};
      if (errno != EAGAIN && errno != EINTR) return {IoStatus::kError, 0};
    }
    // interrupted, or the report went to another reader: wait out the rest of the time
    if (Clock::now() >= deadline) return {IoStatus::kTimeout, 0};
  }
}

IoStatus HidrawDevice::WriteOutputReport(std::span<const std::uint8_t> report) {
  if (gone_.load(std::memory_order_relaxed)) return IoStatus::kGone;
  const Clock::time_point deadline = Clock::now() + kWriteWait;
  pollfd watch{fd_, POLLOUT, 0};
  int ready = 0;
  do {
    ready = poll(&watch, 1, MillisecondsUntil(deadline));
  } while (ready < 0 && errno == EINTR);
  // Running out of time (0) and a failed poll (negative) both end as kError and leave the device
  // usable for a later write.
  if (ready <= 0) return IoStatus::kError;
  if ((watch.revents & kGoneEvents) != 0) return Gone();

  ssize_t put = 0;
  do {
    // The bytes go out unchanged. hidraw takes the first as the report number, 0 for a device with
    // unnumbered reports, so the caller must include it.
    put = ::write(fd_, report.data(), report.size());
  } while (put < 0 && errno == EINTR);
  if (put >= 0 && static_cast<std::size_t>(put) == report.size()) return IoStatus::kOk;
  if (put < 0 && (errno == ENODEV || errno == EPIPE)) return Gone();
  return IoStatus::kError;
}

}  // namespace firmlink::platform
