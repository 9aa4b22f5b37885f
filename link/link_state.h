// LinkState: the one record of the running program. The first group is shared with the reader and
// writer threads and is atomic; everything else belongs to the window thread.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "link/device_slot.h"
#include "link/report_buffer.h"
#include "link/report_signal.h"
#include "link/spin_cost.h"
#include "link/upgrade_outcome.h"
#include "link/wait_table.h"
#include "link/worker_signal.h"

namespace firmlink {

// Storage sizes of the image data; image/image_file.h gives their meaning.
inline constexpr std::size_t kImageHeaderBytes = 64;
inline constexpr std::size_t kCheckDataBytes = 24;
// The payload limit plus the 128 bytes by which the last block of the longest payload reaches past
// it: every block a transfer sends lies inside this storage.
inline constexpr std::size_t kImagePayloadStorageBytes = 1'024'128;
inline constexpr std::size_t kDataPacketWords = 256;

// Report lengths of the opened device, written by the window thread and read by the workers.
struct AtomicCaps {
  std::atomic<std::uint16_t> InputReportByteLength{0};
  std::atomic<std::uint16_t> OutputReportByteLength{0};
};

struct LinkState {
  // Link and transport.
  std::array<std::uint8_t, 16> HidGuid{};
  DeviceSlot DeviceHandle;
  AtomicCaps DeviceCaps;
  std::atomic<std::uint32_t> SendPending{0};
  ReportBuffer InputReport;
  ReportBuffer OutputReport;
  // Staging wakes only the writer, and a sent report only the reader.
  WorkerSignal ReaderSignal;
  WorkerSignal WriterSignal;
  // Each stored report wakes the window thread from a wait's sleep.
  ReportSignal ReportStored;
  // The wait limits in force; tests point this at a scaled-down table.
  const WaitTable* Waits = &kWaitTable;
  // What a quiet spin costs, measured by the waits and read by their sleeps; tests give their own.
  SpinCosts* QuietSpinCosts = &ProcessSpinCosts;
  // Run on the window thread just before a report is staged; empty but in the benchmark, which
  // times the hand-over to the writer.
  std::function<void()> OnStaged;
  // When set, 1 is stored here while the window thread waits for the device without pumping
  // (identification, a block's acknowledgement): a close asked for meanwhile is taken only once
  // that wait ends, which a front end may tell the user. Owned by the front end.
  std::atomic<std::uint8_t>* UnpumpedWait = nullptr;

  // Flags and counters of the running program (8-bit flags hold 0 or 1).
  std::uint32_t BlockCount = 0;
  // The payload length measured on the file the upgrade opened: a front end that counts bytes
  // takes it from here, since no path names that file for sure (it may be replaced on disk).
  std::uint32_t PayloadLength = 0;
  std::uint32_t ProgressPercent = 0;
  std::uint8_t DeviceCount = 0;
  std::uint8_t ImageSelected = 0;
  std::uint8_t DeviceReady = 0;
  std::uint8_t Closing = 0;
  std::uint8_t IsDowngrade = 0;
  std::uint8_t TransferActive = 0;
  std::uint8_t CancelRequested = 0;
  // 1 while the upgrade handler runs: device events wait for its end.
  std::uint8_t UpgradeRunning = 0;
  // 1 when a device arrived or left while the upgrade handler ran: one rescan follows it.
  std::uint8_t DeviceChangeDeferred = 0;
  // 1 when the last open of the selected device found it held by another run: it is then neither
  // identified nor checked nor flashed, and batch runs end with their own status for it.
  std::uint8_t DeviceHeld = 0;
  std::array<char, 11> DeviceVersion{};
  std::array<char, 11> ImageVersion{};
  std::array<char, 25> DeviceSerial{};
  // The last image check's answer (InputReport bytes 2 and 3), kept for a dry run to report:
  // LastCheckAnswered is 0 while a check waits and when the last one sent nothing or timed out.
  std::uint8_t LastCheckAnswered = 0;
  std::uint8_t LastCheckVerdict = 0;
  std::uint8_t LastCheckRelation = 0;
  // How the last upgrade ended (link/upgrade_outcome.h).
  UpgradeOutcome Outcome;

  // Image and transfer data.
  std::array<std::uint8_t, kImageHeaderBytes> ImageHeader{};
  std::array<std::uint8_t, kCheckDataBytes> CheckData{};
  std::array<char, 9> VersionText{};
  std::uint32_t SecondRegionOffset = 0;
  std::array<std::uint8_t, kImagePayloadStorageBytes> ImagePayload{};
  std::array<std::uint32_t, kDataPacketWords> DataPacket{};
  std::string ImagePath;

  // Asks both workers to stop and wakes them; the threads' destructors then join at once. Not
  // done by a std::stop_callback in each worker: with the MinGW-w64 GCC 12 library, a callback
  // destroyed while request_stop runs it waits on a semaphore whose wake-up can be lost, for ever.
  void StopWorkers() {
    ReaderThread.request_stop();
    WriterThread.request_stop();
    ReaderSignal.Notify();
    WriterSignal.Notify();
  }
  ~LinkState() { StopWorkers(); }

  // Declared last so that they stop before the fields they use are destroyed.
  std::jthread ReaderThread;
  std::jthread WriterThread;
};

}  // namespace firmlink
