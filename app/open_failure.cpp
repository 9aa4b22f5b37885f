/*
 * Turns a failed open into one line of text. The overload that takes the whole result looks at
 * heldBy first and falls back to the error number, where the install hint needs both an access
 * error and a matching path.
 */
#include "app/open_failure.h"

#include <cerrno>
#include <cstring>

#include "link/discovery.h"
#include "platform/hidraw/hidraw_bus.h"

namespace firmlink::app {

bool LacksAccess(int error) {
  return error == EACCES || error == EPERM;
}

std::string DescribeOpenFailure(std::string_view path, int error) {
  std::string text =
      "cannot open " + std::string(platform::HidrawNodeOf(path)) + ": " + std::strerror(error);
  if (LacksAccess(error) && ClassifyPath(path) == PathMatch::kMatch) {
    text += "; install dist/60-norvane.rules (see README)";
  }
  return text;
}

std::string DescribeOpenFailure(std::string_view path, const platform::OpenResult& result,
                                std::string_view serial) {
  if (!result.heldBy) return DescribeOpenFailure(path, result.error);
  // a hidraw node by its name; a simulated device, which has none, by its whole path
  const std::string_view node = platform::HidrawNodeOf(path);
  std::string text(node.starts_with('/') ? node : path);
  if (!serial.empty()) text += " (serial " + std::string(serial) + ")";
  text += " is being upgraded by another run";
  // The holder can be known to exist without its number: a heldBy of 0 still gives the sentence
  // above, just without the process.
  if (*result.heldBy > 0) text += " (process " + std::to_string(*result.heldBy) + ")";
  return text;
}

}  // namespace firmlink::app
