// The pure pieces behind the window's texts: the wrapped path display, the local version
// comparison and the last-status sentence.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/path_display.h"
#include "image/version_compare.h"
#include "link/link_state.h"
#include "link/protocol.h"
#include "upgrade/last_status.h"

namespace firmlink {
namespace {

std::vector<std::size_t> LineLengths(const std::string& text) {
  std::vector<std::size_t> lengths;
  std::size_t from = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", from)) {
    lengths.push_back(at - from);
    from = at + 2;
  }
  lengths.push_back(text.size() - from);
  return lengths;
}

TEST(FormatPathForDisplay, BreaksAfterCharacters90And178AndEvery88ThereafterUpToFourTimes) {
  const struct {
    std::size_t length;
    std::vector<std::size_t> lines;
  } cases[] = {
      {0, {0}},
      {90, {90}},
      {91, {90, 1}},
      {178, {90, 88}},
      {179, {90, 88, 1}},
      {354, {90, 88, 88, 88}},
      {355, {90, 88, 88, 88, 1}},
      {600, {90, 88, 88, 88, 246}},
  };
  for (const auto& c : cases) {
    std::string path;
    for (std::size_t i = 0; i < c.length; ++i) path.push_back(static_cast<char>('a' + i % 26));
    const std::string shown = FormatPathForDisplay(path);
    EXPECT_EQ(LineLengths(shown), c.lines) << c.length;
    // reading the display back gives the path again
    EXPECT_EQ(PathFromDisplay(shown), path) << c.length;
  }
}

TEST(CompareVersions, ReadsOnlyTheFirstAndLastPairs) {
  const auto newer = static_cast<std::int8_t>(VERSION_NEWER);
  const auto older = static_cast<std::int8_t>(VERSION_OLDER);
  const struct {
    const char* device;
    const char* image;
    std::int8_t expected;
  } cases[] = {
      {"01.00.00", "02.00.00", newer},
      {"02.00.00", "01.00.00", older},
      {"02.00.00", "02.00.00", newer},  // equal is never "same"
      {"01.05.00", "01.02.00", newer},  // characters 3 and 4 take no part
      {"01.00.05", "01.99.04", older},  // the last pair decides when the first pair is equal
      {"01.00.05", "01.00.06", newer},
      {"03.00.00", "02.99.99", older},  // a smaller first pair wins whatever the last pair holds
      {"00.00.00", "0/.00.00", older},  // no digit test: '/' counts as -1
      {"00.00.00",
       "\xB0"
       "0.00.00",
       older},                          // character codes are signed
      {"01-00-00", "00.00.00", newer},  // a device text without its full stop at 2: always newer
      {"0100.000", "00.00.00", newer},
      {"01.00.00", "01x00y00", newer},  // the image's own full stops are not looked at
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareVersions(c.device, c.image), c.expected) << c.device << " vs " << c.image;
  }
}

TEST(LastStatusSentence, NamesOutcomeVerbAndBothVersionsWithExactBlanks) {
  const struct {
    bool succeeded;
    std::uint8_t isDowngrade;
    const char* expected;
  } cases[] = {
      {true, 0,
       "Device \"NV42\" was successfully upgraded from version \"01.00.00\" to \"02.00.07\"."},
      {true, 1,
       "Device \"NV42\" was successfully downgraded from version \"01.00.00\" to \"02.00.07\"."},
      {false, 0,
       "Device \"NV42\" was failed to upgraded from version \"01.00.00\" to \"02.00.07\"."},
      {false, 1,
       "Device \"NV42\" was failed to downgraded from version \"01.00.00\" to \"02.00.07\"."},
  };
  const auto link = std::make_unique<LinkState>();
  std::ranges::copy(std::string("NV42"), link->DeviceSerial.begin());
  std::ranges::copy(std::string("01.00.00"), link->DeviceVersion.begin());
  std::ranges::copy(std::string("02.00.07"), link->ImageVersion.begin());
  for (const auto& c : cases) {
    link->IsDowngrade = c.isDowngrade;
    EXPECT_EQ(LastStatusSentence(*link, c.succeeded), c.expected);
  }
}

}  // namespace
}  // namespace firmlink
