// The exit statuses of the firmlink program.
#pragma once

namespace firmlink::frontends {

inline constexpr int kExitOk = 0;          // the run ended as asked; in batch mode: transfer done
inline constexpr int kExitFailed = 1;      // the upgrade failed or was cancelled
inline constexpr int kExitNotEnabled = 2;  // batch mode found "&Upgrade" disabled
// --list: how many Norvanes are present and whether the one opens
inline constexpr int kExitNoDevice = 3;
inline constexpr int kExitCannotOpen = 4;
inline constexpr int kExitSeveralDevices = 5;
inline constexpr int kExitUsage = 64;       // a bad command line or a bad script line
inline constexpr int kExitNoInput = 66;     // --image names no readable regular file
inline constexpr int kExitOsError = 71;     // the system refused the terminal what it needs to run
inline constexpr int kExitCantCreate = 73;  // --report-log names no file that can take the log
// The run did all it was asked, but output was lost to a write error: report-log lines, or
// standard output other than to a reader that went away.
inline constexpr int kExitIoError = 74;
inline constexpr int kExitDeviceHeld = 75;  // batch mode: another run holds the device
// The terminal closed by a signal: 128 and its number, as shells report a program it ended.
inline constexpr int kExitHangUp = 129;       // SIGHUP
inline constexpr int kExitInterrupted = 130;  // SIGINT
inline constexpr int kExitTerminated = 143;   // SIGTERM

}  // namespace firmlink::frontends
