// The report log a run keeps when its command line asks for one (--report-log): opened before any
// device is touched, started with a note line that tells the run apart from others in the same
// file, and what its early stop means for the exit status.
#pragma once

#include <memory>

#include "app/command_line.h"
#include "app/report_log.h"
#include "frontends/common/error_lines.h"

namespace firmlink::app {

// Null when none is asked for, or when the target cannot take it, which is then told on
// errorLines. A stop later on is told there too; errorLines must outlive the log.
std::unique_ptr<ReportLog> OpenRunLog(const CommandLine& line, frontends::ErrorLines& errorLines);

// The run's status once the log has had its say: a run that did all it was asked still did not
// leave the log it was asked for.
int StatusWithLog(int status, const ReportLog* log);

}  // namespace firmlink::app
