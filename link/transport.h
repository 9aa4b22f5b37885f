// The report transport: the reader and writer threads that move reports between the two buffers
// of LinkState and the opened device, and the staging half of the mailbox handshake.
//
// The window thread completes OutputReport, then StageOutputReport sets SendPending (release). The
// writer, woken at once and looking at least once per 25 ms period, loads SendPending (acquire),
// copies OutputReport out, clears the flag and then writes (a fast answer may let the window
// thread stage its next report before the write returns). The reader waits on the device for at
// most one period per pass and stores a report into InputReport as soon as it arrives; it starts
// no read while SendPending is 1.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>

#include "link/link_state.h"
#include "platform/hid.h"

namespace firmlink {

inline constexpr std::chrono::milliseconds kWorkerPeriod{25};

// Starts a worker thread running body; throws std::system_error when the thread cannot be made.
using ThreadStarter = std::function<std::jthread(std::function<void(std::stop_token)> body)>;
std::jthread StartThread(std::function<void(std::stop_token)> body);

// Starts ReaderThread, then WriterThread, each only if it is not running yet. A thread that cannot
// be started is reported through showWarningBox with "Error occured when creating Read thread
// (%d)\n" or the Write variant, the error number in decimal; nothing retries.
void StartLinkThreads(LinkState& link,
                      const std::function<void(const std::string&)>& showWarningBox,
                      const ThreadStarter& start = StartThread);

// Precondition: OutputReport holds the complete report. Sets SendPending to 1 without looking at
// its earlier value, wakes the writer and returns true at once. Once the window is closing
// (Closing is 1: the leave report is staged) it stages nothing and returns false, so that no path
// sends the device anything after it was told to leave.
bool StageOutputReport(LinkState& link);

// Replaces DeviceHandle (null: none) and wakes the workers; the previous device is closed once no
// worker uses it. Window thread.
void SetDeviceHandle(LinkState& link, std::shared_ptr<platform::HidDevice> device);

// One pass of each worker, without the period's wait; the thread bodies loop over these.
// ReaderPass returns true when its read delivered a report or waited out the period on the device,
// so the next read may start at once; false when it read nothing (a report staged, no device, or
// a failed read) and the thread should wait on the signal for one period instead.
bool ReaderPass(LinkState& link);
void WriterPass(LinkState& link);

}  // namespace firmlink
