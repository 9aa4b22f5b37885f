// Batch mode: --image chooses a file through "&Browse File"; --upgrade then clicks "&Upgrade",
// waits for the outcome, closes the window as by the close box and gives the exit status.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "app/dialog_driver.h"

namespace firmlink::app {

struct BatchRequest {
  std::optional<std::string> image;
  bool upgrade = false;
};

// The driving thread. Returns 0 when there was no upgrade to do or the transfer succeeded, 1
// when it failed or was cancelled, 2 when "&Upgrade" was not enabled (its message goes to err).
// Without an upgrade the window is left open.
int RunBatch(DialogDriver& driver, const BatchRequest& request, std::ostream& err);

}  // namespace firmlink::app
