// The reader and writer threads of the report transport and the staging half of the handshake.

#include "link/transport.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <system_error>
#include <utility>

#include "platform/thread_hints.h"

namespace firmlink {
namespace {

using platform::IoStatus;

// A device may declare reports longer than the buffers; the transport never moves more than fits.
std::size_t ClampedLength(const std::atomic<std::uint16_t>& declared) {
  return std::min<std::size_t>(declared.load(), kReportBufferSize);
}

// Each pass takes the generation before it looks at anything, the stop request included, so that
// a change or a stop (LinkState::StopWorkers) during the pass is not slept through.
void RunReader(LinkState& link, const std::stop_token& stop) {
  platform::PreferPromptWakeups();
  for (;;) {
    const std::uint32_t seen = link.ReaderSignal.Generation();
    if (stop.stop_requested()) return;
    if (!ReaderPass(link)) link.ReaderSignal.WaitFor(seen, kWorkerPeriod);
  }
}

void RunWriter(LinkState& link, const std::stop_token& stop) {
  platform::PreferPromptWakeups();
  for (;;) {
    const std::uint32_t seen = link.WriterSignal.Generation();
    if (stop.stop_requested()) return;
    WriterPass(link);
    link.WriterSignal.WaitFor(seen, kWorkerPeriod);
  }
}

void StartWorker(std::jthread& thread, const char* name, std::function<void(std::stop_token)> body,
                 const ThreadStarter& start,
                 const std::function<void(const std::string&)>& showWarningBox) {
  if (thread.joinable()) return;
  try {
    thread = start(std::move(body));
  } catch (const std::system_error& error) {
    showWarningBox(std::string("Error occured when creating ") + name + " thread (" +
                   std::to_string(error.code().value()) + ")\n");
  }
}

}  // namespace

std::jthread StartThread(std::function<void(std::stop_token)> body) {
  return std::jthread(std::move(body));
}

void StartLinkThreads(LinkState& link,
                      const std::function<void(const std::string&)>& showWarningBox,
                      const ThreadStarter& start) {
  StartWorker(
      link.ReaderThread, "Read", [&link](std::stop_token stop) { RunReader(link, stop); }, start,
      showWarningBox);
  StartWorker(
      link.WriterThread, "Write", [&link](std::stop_token stop) { RunWriter(link, stop); }, start,
      showWarningBox);
}

bool StageOutputReport(LinkState& link) {
  if (link.Closing == 1) return false;
  if (link.OnStaged) link.OnStaged();
  link.SendPending.store(1, std::memory_order_release);
  link.WriterSignal.Notify();
  return true;
}

void SetDeviceHandle(LinkState& link, std::shared_ptr<platform::HidDevice> device) {
  link.DeviceHandle.Store(std::move(device));
  link.ReaderSignal.Notify();
  link.WriterSignal.Notify();
}

bool ReaderPass(LinkState& link) {
  if (link.SendPending.load(std::memory_order_acquire) != 0) return false;
  const std::shared_ptr<platform::HidDevice> device = link.DeviceHandle.Load();
  if (!device) return false;

  std::array<std::uint8_t, kReportBufferSize> report{};
  const std::size_t length = ClampedLength(link.DeviceCaps.InputReportByteLength);
  const platform::ReadResult result =
      device->ReadInputReport(std::span(report).first(length), kWorkerPeriod);
  if (result.status == IoStatus::kOk) {
    link.InputReport.StoreReport(std::span(report).first(std::min(result.length, length)));
    link.ReportStored.Notify();
    return true;
  }
  // A failed read returns at once; going straight on would spin.
  return result.status == IoStatus::kTimeout;
}

void WriterPass(LinkState& link) {
  if (link.SendPending.load(std::memory_order_acquire) == 0) return;
  const std::shared_ptr<platform::HidDevice> device = link.DeviceHandle.Load();
  if (!device) return;

  std::array<std::uint8_t, kReportBufferSize> report{};
  const auto staged =
      std::span(report).first(ClampedLength(link.DeviceCaps.OutputReportByteLength));
  link.OutputReport.CopyTo(staged);
  // Cleared before the write: the reply may reach the window thread, and it may stage its next
  // report, before the write call returns; clearing afterwards would drop that report.
  link.SendPending.store(0, std::memory_order_release);
  // The result is not looked at: a lost report ends in the waiting caller's time-out.
  device->WriteOutputReport(staged);
  // The reader starts no read while the report is staged; let it start one now.
  link.ReaderSignal.Notify();
}

}  // namespace firmlink
