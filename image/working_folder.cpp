/*
 * Walks the current folder once, without descending; a listing error ends the walk, and the paths
 * gathered until then are still returned.
 */
#include "image/working_folder.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace firmlink {
namespace {

bool EndsWithBin(std::string_view name) {
  constexpr std::string_view kSuffix = ".bin";
  // Keeps the subtraction below from reaching before the start of a shorter name.
  if (name.size() < kSuffix.size()) return false;
  // Only the name is lowered, as kSuffix already is; the cast keeps negative characters out of
  // tolower.
  return std::equal(
      kSuffix.begin(), kSuffix.end(), name.end() - kSuffix.size(),
      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

}  // namespace

std::vector<std::string> FindBinEntries() {
  std::vector<std::string> found;
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  if (error) return found;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (EndsWithBin(name)) found.push_back((folder / name).string());
  }
  return found;
}

}  // namespace firmlink
