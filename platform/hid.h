// The HID seam: what the link needs of the operating system's HID stack. One implementation per
// platform (hidraw, win32) and one simulated bus; all pass the same contract tests.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace firmlink::platform {

// One present HID interface, as an enumeration sees it.
struct HidInterfaceInfo {
  // The text the match rule reads; it carries "vid_XXXX" and "pid_XXXX" in lower-case hex and is
  // what Open() takes.
  std::string path;
  // Whether the interface's description could be read; the text itself is never shown.
  bool descriptionReadable = false;
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  // The serial number string the system holds for the device (USB's iSerialNumber), read without
  // a word to the device itself; empty when it has none.
  std::string serial;
};

struct HidAttributes {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::uint16_t versionNumber = 0;
};

// Report lengths including the report id byte, as the platform's capability query gives them.
struct HidCaps {
  std::uint16_t inputReportByteLength = 0;
  std::uint16_t outputReportByteLength = 0;
};

enum class IoStatus : std::uint8_t {
  kOk,       // a whole report moved
  kTimeout,  // nothing arrived within the wait (reads only)
  kError,    // the call failed; the device may still be there
  kGone,     // the device went away; every later call gives kGone too
};

struct ReadResult {
  IoStatus status = IoStatus::kError;
  std::size_t length = 0;  // bytes written into the buffer when status is kOk
};

// An opened interface. Closing is the destructor. ReadInputReport is called by the reader
// thread and WriteOutputReport by the writer thread, possibly at the same time; the attribute and
// capability queries are called on the window thread before the workers see the device.
class HidDevice {
 public:
  virtual ~HidDevice() = default;

  // nullopt when the attributes cannot be read.
  virtual std::optional<HidAttributes> GetAttributes() = 0;
  // nullopt when the capabilities cannot be read.
  virtual std::optional<HidCaps> GetCaps() = 0;

  // Waits at most `timeout` for the next input report and copies at most into.size() bytes of it,
  // report id first. Reports that arrived while no read waited are queued and returned in order.
  virtual ReadResult ReadInputReport(std::span<std::uint8_t> into,
                                     std::chrono::milliseconds timeout) = 0;
  // Sends one output report, report id first. Returns without waiting for the device's answer and
  // never blocks for longer than one 25 ms period.
  virtual IoStatus WriteOutputReport(std::span<const std::uint8_t> report) = 0;
};

struct OpenResult {
  std::shared_ptr<HidDevice> device;  // null when the interface could not be opened
  int error = 0;                      // the platform's error number when device is null
  // Set, with a null device, when another run holds the interface (it is upgrading the device):
  // that process's id, or 0 when it cannot be told.
  std::optional<std::int64_t> heldBy;
};

// Interface arrival and removal, as the window's device-change message reports them.
enum class HidChange : std::uint8_t { kArrival, kRemoval };

class HidBus {
 public:
  virtual ~HidBus() = default;

  // The HID interfaces present now; nullopt when the set of interfaces cannot be had at all.
  // Window thread.
  virtual std::optional<std::vector<HidInterfaceInfo>> Enumerate() = 0;
  // Opens an interface by its path for reading and writing, and holds it against every other run
  // where the platform can (a second handle of this process on it shares the hold). Window thread.
  virtual OpenResult Open(const std::string& path) = 0;
  // Registers the one listener for arrivals and removals; it may be called from any thread, so it
  // should only post a message. Pass an empty function to stop listening.
  virtual void SetChangeListener(std::function<void(HidChange)> listener) = 0;
};

}  // namespace firmlink::platform
