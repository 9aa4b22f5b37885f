/*
 * Lets the leading two-digit number of each text decide and uses the one at 6 only to break a tie.
 */
#include "image/version_compare.h"

#include "link/protocol.h"

namespace firmlink {
namespace {

int Pair(const char* text, int at) {
  const auto code = [text](int i) { return static_cast<int>(static_cast<std::int8_t>(text[i])); };
  // '1' and '2' give (49 - 48) * 10 + (50 - 48) = 12.
  return (code(at) - 48) * 10 + (code(at + 1) - 48);
}

constexpr auto kNewer = static_cast<std::int8_t>(VERSION_NEWER);
constexpr auto kOlder = static_cast<std::int8_t>(VERSION_OLDER);

}  // namespace

std::int8_t CompareVersions(const char* deviceVersion, const char* imageVersion) {
  if (deviceVersion[2] != '.') return kNewer;
  const int device = Pair(deviceVersion, 0);
  const int image = Pair(imageVersion, 0);
  if (image > device) return kNewer;
  if (image < device) return kOlder;
  // With equal leading numbers, image 07 against device 09 gives kOlder.
  return Pair(imageVersion, 6) < Pair(deviceVersion, 6) ? kOlder : kNewer;
}

}  // namespace firmlink
