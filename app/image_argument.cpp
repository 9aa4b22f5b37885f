/*
 * Judges the path by its status and opens it only once that shows a regular file; the handle
 * closes on return, so success means only that it could be opened then.
 */
#include "app/image_argument.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace firmlink::app {
namespace {

struct Closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::optional<std::string> ImageArgumentRefusal(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) {
    // Reached also when the lookup itself failed, so its own error is told first.
    return std::generic_category().message(error ? error.value() : ENOENT);
  }
  if (std::filesystem::is_directory(status)) return std::generic_category().message(EISDIR);
  if (!std::filesystem::is_regular_file(status)) return std::string("not a regular file");
  // Cleared so that an earlier call's error is not told.
  errno = 0;
  const std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::generic_category().message(errno != 0 ? errno : EACCES);
  return std::nullopt;
}

}  // namespace firmlink::app
