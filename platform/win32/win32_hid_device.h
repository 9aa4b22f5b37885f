// Win32HidDevice: an opened HID interface. The attributes and capabilities come from the HID
// services; reports move by overlapped ReadFile and WriteFile, one event per direction, each
// bounded by its wait and cancelled with CancelIo when the wait runs out.
#pragma once

#include "platform/win32/windows_api.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/hid.h"

namespace firmlink::platform {

class Win32HidDevice final : public HidDevice {
 public:
  // Opens the interface path for overlapped reading and writing; the error is GetLastError's.
  // inputReportLength stands in for the capabilities when the path names no HID interface (a
  // pipe standing in for a device).
  static OpenResult Open(const std::string& path, std::uint16_t inputReportLength = 0);
  ~Win32HidDevice() override;
  Win32HidDevice(const Win32HidDevice&) = delete;
  Win32HidDevice& operator=(const Win32HidDevice&) = delete;

  std::optional<HidAttributes> GetAttributes() override;
  std::optional<HidCaps> GetCaps() override;
  // Reader thread. A pending read that the wait outlasts is cancelled; a report that completed it
  // meanwhile is still delivered.
  ReadResult ReadInputReport(std::span<std::uint8_t> into,
                             std::chrono::milliseconds timeout) override;
  // Writer thread. A write still pending after one period is cancelled and counts as failed.
  IoStatus WriteOutputReport(std::span<const std::uint8_t> report) override;

 private:
  Win32HidDevice(HANDLE handle, HANDLE readDone, HANDLE writeDone);
  // Ends the operation whose ReadFile or WriteFile call `returned`, cancelling it after `wait`;
  // kTimeout when it was cancelled.
  IoStatus Finish(BOOL returned, OVERLAPPED& operation, DWORD wait, DWORD& moved);
  IoStatus Failed(DWORD error);

  HANDLE handle_;
  HANDLE readDone_;
  HANDLE writeDone_;
  std::uint16_t inputLength_ = 0;         // from the capabilities at opening; 0 when unknown
  std::vector<std::uint8_t> readBuffer_;  // reader thread only
  std::atomic<bool> gone_{false};
};

}  // namespace firmlink::platform
