#include "platform/win32/win32_hid_device.h"

#include <algorithm>

namespace firmlink::platform {
namespace {

// Not waiting for the device's answer, and never holding the writer past its period.
constexpr DWORD kWriteWaitMs = 25;

// Errors after which the handle is of no more use: the device left.
bool MeansGone(DWORD error) {
  switch (error) {
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_INVALID_HANDLE:
    case ERROR_BAD_COMMAND:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_BROKEN_PIPE:  // the other end of the handle closed
    case ERROR_NO_DATA:      // the other end of the handle is closing
      return true;
    default:
      return false;
  }
}

HANDLE MakeEvent() {
  // manual reset, as ReadFile and WriteFile reset it when they start
  return CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

}  // namespace

OpenResult Win32HidDevice::Open(const std::string& path, std::uint16_t inputReportLength) {
  HANDLE handle =
      CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return {nullptr, static_cast<int>(GetLastError()), std::nullopt};
  HANDLE readDone = MakeEvent();
  HANDLE writeDone = MakeEvent();
  if (readDone == nullptr || writeDone == nullptr) {
    const auto error = static_cast<int>(GetLastError());
    if (readDone != nullptr) CloseHandle(readDone);
    if (writeDone != nullptr) CloseHandle(writeDone);
    CloseHandle(handle);
    return {nullptr, error, std::nullopt};
  }
  auto device = std::shared_ptr<Win32HidDevice>(new Win32HidDevice(handle, readDone, writeDone));
  // a read must take a whole report: its length is known before the reader starts
  const auto caps = device->GetCaps();
  device->inputLength_ = caps ? caps->inputReportByteLength : inputReportLength;
  return {device, 0, std::nullopt};
}

Win32HidDevice::Win32HidDevice(HANDLE handle, HANDLE readDone, HANDLE writeDone)
    : handle_(handle), readDone_(readDone), writeDone_(writeDone) {}

Win32HidDevice::~Win32HidDevice() {
  // every operation has ended before its call returned: nothing is pending on the handle
  CloseHandle(handle_);
  CloseHandle(readDone_);
  CloseHandle(writeDone_);
}

std::optional<HidAttributes> Win32HidDevice::GetAttributes() {
  HIDD_ATTRIBUTES attributes{};
  attributes.Size = sizeof attributes;
  if (!HidD_GetAttributes(handle_, &attributes)) return std::nullopt;
  return HidAttributes{attributes.VendorID, attributes.ProductID, attributes.VersionNumber};
}

std::optional<HidCaps> Win32HidDevice::GetCaps() {
  PHIDP_PREPARSED_DATA preparsed = nullptr;
  if (!HidD_GetPreparsedData(handle_, &preparsed)) return std::nullopt;
  HIDP_CAPS caps{};
  const bool read = HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS;
  HidD_FreePreparsedData(preparsed);
  if (!read) return std::nullopt;
  return HidCaps{caps.InputReportByteLength, caps.OutputReportByteLength};
}

IoStatus Win32HidDevice::Failed(DWORD error) {
  if (MeansGone(error)) gone_ = true;
  return gone_ ? IoStatus::kGone : IoStatus::kError;
}

IoStatus Win32HidDevice::Finish(BOOL returned, OVERLAPPED& operation, DWORD wait, DWORD& moved) {
  if (!returned) {
    const DWORD error = GetLastError();
    if (error != ERROR_IO_PENDING) return Failed(error);
    if (WaitForSingleObject(operation.hEvent, wait) != WAIT_OBJECT_0) {
      // cancels this thread's operations on the handle only: the other direction goes on
      CancelIo(handle_);
    }
  }
  // waits for the end of a cancelled operation too, so that its buffer and record are free
  if (GetOverlappedResult(handle_, &operation, &moved, TRUE)) return IoStatus::kOk;
  const DWORD error = GetLastError();
  return error == ERROR_OPERATION_ABORTED ? IoStatus::kTimeout : Failed(error);
}

ReadResult Win32HidDevice::ReadInputReport(std::span<std::uint8_t> into,
                                           std::chrono::milliseconds timeout) {
  if (gone_) return {IoStatus::kGone, 0};
  readBuffer_.resize(std::max<std::size_t>(inputLength_, into.size()));
  OVERLAPPED operation{};
  operation.hEvent = readDone_;
  DWORD moved = 0;
  const BOOL returned = ReadFile(handle_, readBuffer_.data(),
                                 static_cast<DWORD>(readBuffer_.size()), nullptr, &operation);
  const auto wait =
      static_cast<DWORD>(std::max<std::chrono::milliseconds::rep>(timeout.count(), 0));
  const IoStatus status = Finish(returned, operation, wait, moved);
  if (status != IoStatus::kOk) return {status, 0};
  const std::size_t length = std::min<std::size_t>(moved, into.size());
  std::copy_n(readBuffer_.begin(), length, into.begin());
  return {IoStatus::kOk, length};
}

IoStatus Win32HidDevice::WriteOutputReport(std::span<const std::uint8_t> report) {
  if (gone_) return IoStatus::kGone;
  OVERLAPPED operation{};
  operation.hEvent = writeDone_;
  DWORD moved = 0;
  const BOOL returned =
      WriteFile(handle_, report.data(), static_cast<DWORD>(report.size()), nullptr, &operation);
  const IoStatus status = Finish(returned, operation, kWriteWaitMs, moved);
  return status == IoStatus::kTimeout ? IoStatus::kError : status;
}

}  // namespace firmlink::platform
