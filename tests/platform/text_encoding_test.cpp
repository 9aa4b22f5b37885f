// The mapping of byte strings to printed text: what reaches a terminal can show every byte but
// can command the terminal with none.
#include <gtest/gtest.h>

#include <string>

#include "platform/text_encoding.h"

namespace firmlink::platform {
namespace {

// One table drives one test: each row's bytes go through PrintableText and must come out exactly
// as printed, with the row's name in the failure trace.
struct Mapping {
  const char* name;
  std::string bytes;
  std::string printed;
};

// Literals are split, as in "\x9b" "31m", because a hex escape swallows every hex digit that
// follows it. In the cut sequence the bytes are judged singly: \xe2 lacks its third byte and
// prints as U+00E2, which is \xc3\xa2, while \x82 falls among the C1 controls and is escaped.
const Mapping kMappings[] = {
    {"plain text", "NV00000001", "NV00000001"},
    {"empty", "", ""},
    {"valid UTF-8 kept", "gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x94\xa7",
     "gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x94\xa7"},
    {"a stray byte as Latin-1",
     "A\xff"
     "B",
     "A\xc3\xbf"
     "B"},
    {"clear screen", "\x1b[2J", "\\x1b[2J"},
    {"window title", "a\x1b]0;owned\x07.bin", "a\\x1b]0;owned\\x07.bin"},
    {"NUL, tab, line breaks", std::string("a\0b\tc\r\nd", 8), "a\\x00b\\x09c\\x0d\\x0ad"},
    {"DEL", "x\x7fy", "x\\x7fy"},
    {"C1 control as UTF-8",
     "\xc2\x9b"
     "31m",
     "\\x9b31m"},
    {"C1 control as a stray byte",
     "\x9b"
     "31m",
     "\\x9b31m"},
    {"first character past the C1 controls", "\xc2\xa0", "\xc2\xa0"},
    {"stray byte past the C1 controls", "\xa0", "\xc2\xa0"},
    {"a cut sequence", "\xe2\x82", "\xc3\xa2\\x82"},
    {"a backslash stays", "C:\\x1b", "C:\\x1b"},
};

TEST(PrintableText, ShowsControlsAsEscapesAndKeepsPrintableCharacters) {
  for (const Mapping& mapping : kMappings) {
    SCOPED_TRACE(mapping.name);
    EXPECT_EQ(PrintableText(mapping.bytes), mapping.printed);
  }
}

}  // namespace
}  // namespace firmlink::platform
