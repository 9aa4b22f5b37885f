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

}  // namespace firmlink::app
