// The production record's CSV, read back as a CSV reader reads it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "station/production_record.h"

namespace firmlink::station {
namespace {

using ::testing::ElementsAre;

// RFC 4180 as a strict reader takes it: one record, CRLF-ended, quoted fields with doubled quotes.
std::vector<std::string> ParseCsvLine(const std::string& text) {
  EXPECT_GE(text.size(), 2U);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  const std::string line = text.substr(0, text.size() - 2);
  // The RFC allows line breaks inside quoted fields; this reader does not, because a record must
  // stay on one physical line.
  EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "one physical line";
  // Starting with one field makes a line with n commas outside quotes give n + 1 fields, empty
  // ones included.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // The doubled quote must be looked for before the closing one, or the first of the pair
      // would end the field. Inside quotes, NV,""7"" reads back as NV,"7" with its comma kept.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
        EXPECT_TRUE(i + 1 == line.size() || line[i + 1] == ',') << "text after a closing quote";
      } else {
        fields.back() += c;
      }
    } else if (c == ',') {
      fields.emplace_back();
    } else if (c == '"') {
      // A quote may open a field only at its very start.
      EXPECT_TRUE(fields.back().empty()) << "a quote inside an unquoted field";
      quoted = true;
    } else {
      fields.back() += c;
    }
  }
  EXPECT_FALSE(quoted) << "an unclosed quote";
  return fields;
}

const RecordContext kContext{.host = "line-3", .imageVersion = "02.00.00", .imageSha256 = "ab12"};

TEST(ProductionRecord, EveryFieldReadsBackAsWrittenWhateverItHolds) {
  const std::string line = RecordText(kContext,
                                      {.port = "1-1.2",
                                       .serial = "NV,\"7\"",
                                       .deviceVersion = "01.00.00",
                                       .result = "success",
                                       .exit = 0,
                                       .seconds = 1.5},
                                      "2026-12-18T06:21:50Z", "");
  // The seconds are written with three decimals, so 1.5 reads back as 1.500.
  EXPECT_THAT(ParseCsvLine(line),
              ElementsAre("2026-12-18T06:21:50Z", "line-3", "1-1.2", "", "NV,\"7\"", "01.00.00",
                          "02.00.00", "ab12", "success", "0", "1.500", ""));
  // The header must name as many columns as a record has fields.
  EXPECT_EQ(ParseCsvLine(RecordHeader()).size(), 12U);
}

TEST(ProductionRecord, ControlCharactersAndEdgeBlanksStayInOneFieldOfOnePhysicalLine) {
  struct Case {
    const char* text;
    const char* readBack;
  };
  // Control characters are not restored on reading: a line feed stays the four characters \x0a.
  // Blanks at the edges and a lone quote come back exactly as given.
  const Case cases[] = {
      {"NV\n0001", "NV\\x0a0001"},
      {"NV\r\n\x1b[2J", "NV\\x0d\\x0a\\x1b[2J"},
      {" NV1 ", " NV1 "},
      {"\"", "\""},
      {"", ""},
  };
  for (const Case& c : cases) {
    const std::string line = RecordText(kContext,
                                        {.port = "2",
                                         .serial = c.text,
                                         .deviceVersion = {},
                                         .result = "duplicate-serial",
                                         .exit = std::nullopt,
                                         .seconds = std::nullopt},
                                        "t", "");
    const std::vector<std::string> fields = ParseCsvLine(line);
    // This has to stop the test, since the checks below index up to field 10.
    ASSERT_EQ(fields.size(), 12U) << line;
    // Field 4, counted from 0, is the serial.
    EXPECT_EQ(fields[4], c.readBack) << line;
    // a refusal ran no run: no status, no time
    EXPECT_EQ(fields[9], "");
    EXPECT_EQ(fields[10], "");
  }
}

}  // namespace
}  // namespace firmlink::station
