// Reading script lines: what each good line asks for, and why each bad line is refused.
#include "frontends/terminal/script_line.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "ui/control_table.h"

namespace firmlink::frontends::script {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

TEST(ScriptLine, BlankLinesAndCommentsAskForNothing) {
  // The sv suffix keeps the literal's full length, so the NUL in the last line reaches the parser.
  // Within a comment it is accepted, while the choose line with a NUL further down is refused.
  for (const std::string_view line : {""sv, "   \t"sv, "\r"sv, "# click Upgrade"sv, "  #x\0y"sv}) {
    EXPECT_TRUE(std::holds_alternative<Blank>(ParseLine(line))) << line;
  }
}

TEST(ScriptLine, GoodLinesGiveTheirCommands) {
  // An ASSERT cannot be used in a lambda that returns a value, so a refused line is reported here
  // and State stands in for its command. The caller's std::get for another type then throws, which
  // fails the test without a null dereference.
  const auto read = [](std::string_view line) {
    const ReadLine parsed = ParseLine(line);
    const auto* good = std::get_if<Line>(&parsed);
    EXPECT_TRUE(good != nullptr) << line;
    return good != nullptr ? good->command : Command{State{}};
  };
  // Control names match in any case and a trailing carriage return is dropped, but the command
  // word itself is case-sensitive: "Click" is refused below.
  EXPECT_EQ(std::get<Click>(std::get<Trigger>(read("click upgrade\r"))).controlId, ui::IDC_UPGRADE);
  EXPECT_EQ(std::get<Click>(std::get<Trigger>(read("\tclick  1021 "))).controlId,
            ui::IDC_CANCEL_UPGRADE);
  // Without a number, detach means index 0.
  EXPECT_EQ(std::get<Detach>(std::get<Trigger>(read("detach"))).index, 0U);
  EXPECT_EQ(std::get<Detach>(std::get<Trigger>(read("detach 2"))).index, 2U);
  EXPECT_EQ(std::get<Attach>(std::get<Trigger>(read("attach serial=NVB"))).spec.config.serial,
            "NVB");
  EXPECT_EQ(std::get<Wait>(read("wait 25")).time.count(), 25);
  // a path or a text keeps its inner and trailing blanks
  EXPECT_EQ(std::get<Type>(read("type  a b ")).text, "a b ");
  EXPECT_EQ(std::get<Choose>(read("choose my image.bin ")).path, "my image.bin ");

  // 4294967295 is the largest 32-bit count; one more is refused below with the same reason as 0.
  const On on = std::get<On>(read("on report 4294967295 click Cancel"));
  EXPECT_EQ(on.dataReport, 4294967295U);
  EXPECT_EQ(std::get<Click>(on.command).controlId, ui::IDC_CANCEL_UPGRADE);
  EXPECT_TRUE(std::holds_alternative<Close>(std::get<On>(read("on report 1 close")).command));
}

TEST(ScriptLine, BadLinesSayWhy) {
  struct Bad {
    // A std::string, so that a NUL inside the line survives.
    std::string line;
    const char* error;
  };
  // The two long waits fail differently: 18446744073709551616 is 2^64 and overflows 64 bits, while
  // 9223372036854775808 is 2^63, which reads as an unsigned number but is one past the signed
  // 64-bit maximum.
  const Bad bads[] = {
      {"clik Upgrade", "unknown command 'clik'"},
      {"Click Upgrade", "unknown command 'Click'"},
      {"click OK", "click: 'OK' is not Browse, Upgrade, Cancel, 1019, 1020 or 1021"},
      {"enter now", "enter takes nothing after it"},
      {"state x", "state takes nothing after it"},
      {"choose", "choose needs a PATH"},
      {"choose demo\0.bin"s, "a NUL byte in the line"},
      {"wait", "wait: '' is not a whole number"},
      {"wait -1", "wait: '-1' is not a whole number"},
      {"wait 18446744073709551616", "wait: '18446744073709551616' is not a whole number"},
      {"wait 9223372036854775808", "wait: '9223372036854775808' milliseconds is too long a wait"},
      {"detach one", "detach: 'one' is not a whole number"},
      {"attach colour=red", "attach: "},
      {"on report 0 close", "on report: N counts data reports from 1"},
      {"on report 4294967296 close", "on report: N counts data reports from 1"},
      {"on report 3", "on: expected 'on report N COMMAND'"},
      {"on reports 3 close", "on: expected 'on report N COMMAND'"},
      {"on report 3 type x", "on report: 'type' is not click, enter, esc, close, detach or attach"},
      {"on report 3 click OK", "click: 'OK' is not Browse, Upgrade, Cancel, 1019, 1020 or 1021"},
  };
  for (const Bad& bad : bads) {
    SCOPED_TRACE(bad.line);
    const ReadLine parsed = ParseLine(bad.line);
    const auto* error = std::get_if<LineError>(&parsed);
    ASSERT_TRUE(error != nullptr) << "read as good";
    // rfind from position 0 can match only at the start, so each expected text is a prefix: the
    // "attach: " row leaves the rest of the reason open.
    EXPECT_EQ(error->reason.rfind(bad.error, 0), 0U) << error->reason;
  }
}

}  // namespace
}  // namespace firmlink::frontends::script
