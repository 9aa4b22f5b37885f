// firmlink at a terminal, through a pseudo-terminal: typed lines drive the dialog, and the
// progress bar fits the terminal and follows its resize.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "frontends/terminal/typed_commands.h"
#include "tests/app/firmlink_run.h"
#include "tests/app/pty_process.h"

namespace firmlink::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::string_literals;

const std::string kPrompt(frontends::kTypedCommandsPrompt);

// Each redraw of the progress line: what follows a carriage return up to the erase to its end.
std::vector<std::string> Redraws(const std::string& output) {
  std::vector<std::string> lines;
  for (std::size_t start = output.find('\r'); start != std::string::npos;
       start = output.find('\r', start + 1)) {
    const std::size_t end = output.find("\x1b[K", start);
    if (end == std::string::npos) break;
    if (output.find('\r', start + 1) < end) continue;
    lines.push_back(output.substr(start + 1, end - start - 1));
  }
  return lines;
}

class InteractiveTerminal : public FirmlinkRun {
 protected:
  // firmlink at a terminal `columns` wide, with a demo.bin of payloadBytes beside it for the
  // automatic search, once it offers the typed commands.
  PtyProcess& StartAtPrompt(int payloadBytes, int columns) {
    WriteImage(payloadBytes);
    firmlink_.emplace(kFirmlink, std::vector<std::string>{"--headless", "--simulate"}, columns);
    EXPECT_TRUE(firmlink_->ReadUntil(kPrompt)) << firmlink_->Output();
    return *firmlink_;
  }

 private:
  std::optional<PtyProcess> firmlink_;
};

TEST_F(InteractiveTerminal, TypedLinesRunTheDialogUntilQuit) {
  PtyProcess& firmlink = StartAtPrompt(20000, 100);
  firmlink.Type("upgrade now\n");
  ASSERT_TRUE(firmlink.ReadUntil(kPrompt)) << firmlink.Output();
  firmlink.Type("u\n");
  ASSERT_TRUE(firmlink.ReadUntil("was successfully upgraded")) << firmlink.Output();
  ASSERT_TRUE(firmlink.ReadUntil(kPrompt)) << firmlink.Output();
  firmlink.Type("u\n");
  ASSERT_TRUE(firmlink.ReadUntil("Upgrade is not enabled now")) << firmlink.Output();
  firmlink.Type("q\n");
  EXPECT_EQ(firmlink.Wait(), 0) << firmlink.Errors();
  EXPECT_EQ(firmlink.Errors(),
            "firmlink: 'upgrade now' is not upgrade, browse PATH, cancel or quit\n");
  const std::vector<std::string> redraws = Redraws(firmlink.Output());
  ASSERT_FALSE(redraws.empty());
  for (const std::string& line : redraws) EXPECT_LT(line.size(), 100U) << line;
  EXPECT_THAT(redraws.back(), HasSubstr("100 %"));
  EXPECT_THAT(redraws[redraws.size() - 2], Not(HasSubstr("100 %"))) << "the full bar twice";
  EXPECT_THAT(redraws.back(), HasSubstr(" kB/s  0:00 left"));
}

// A transfer of about 300 reports at the wire's speed lasts long enough to resize the terminal
// and to cancel it by typing.
TEST_F(InteractiveTerminal, BarFollowsAResizeAndCancelIsTakenDuringTheTransfer) {
  PtyProcess& firmlink = StartAtPrompt(300000, 120);
  firmlink.Type("u\n");
  ASSERT_TRUE(firmlink.ReadUntil("\x1b[K")) << firmlink.Output();
  EXPECT_GT(Redraws(firmlink.Output()).back().size(), 60U);
  firmlink.Resize(40);
  // the first redraw that asks the width again
  while (Redraws(firmlink.Output()).back().size() >= 40) {
    ASSERT_TRUE(firmlink.ReadUntil("\x1b[K")) << firmlink.Output();
  }
  firmlink.Type("c\n");
  ASSERT_TRUE(firmlink.ReadUntil("Upgrade discontinued.")) << firmlink.Output();
  ASSERT_TRUE(firmlink.ReadUntil("was failed to upgraded")) << firmlink.Output();
  ASSERT_TRUE(firmlink.ReadUntil(kPrompt)) << firmlink.Output();
  firmlink.Type("q\n");
  EXPECT_EQ(firmlink.Wait(), 0) << firmlink.Errors();
}

// A browse typed while the upgrade runs is refused inside it, and takes its file with it: the next
// browse selects the file it names, not the refused one.
TEST_F(InteractiveTerminal, ARefusedBrowseLeavesNoAnswerForTheNext) {
  PtyProcess& firmlink = StartAtPrompt(20000, 100);
  std::filesystem::create_directory("sub");
  test::WriteImage("sub/old.bin", {.version = "00.09.00", .payload = RandomBytes(1000, 1)});
  test::WriteImage("sub/b.bin", {.version = "03.00.00", .payload = RandomBytes(1000, 2)});
  firmlink.Type("upgrade\nbrowse sub/old.bin\n");
  ASSERT_TRUE(firmlink.ReadUntil("was successfully upgraded")) << firmlink.Output();
  ASSERT_TRUE(firmlink.ReadUntil(kPrompt)) << firmlink.Output();
  firmlink.Type("browse sub/b.bin\n");
  ASSERT_TRUE(firmlink.ReadUntil("Software Version of File: ")) << firmlink.Output();
  ASSERT_TRUE(firmlink.ReadUntil(kPrompt)) << firmlink.Output();
  firmlink.Type("q\n");
  EXPECT_EQ(firmlink.Wait(), 0) << firmlink.Errors();
  const std::string& out = firmlink.Output();
  const std::string lastFile = out.substr(out.rfind("\nFile: "));
  EXPECT_THAT(lastFile.substr(0, lastFile.find('\r')), HasSubstr("sub/b.bin"));
  EXPECT_THAT(out.substr(out.rfind("Software Version of File: ")), HasSubstr("03.00.00"));
}

// A close signal at the idle prompt ends the run after the pause, though nobody types a line.
TEST_F(InteractiveTerminal, ASignalAtTheIdlePromptEndsTheRun) {
  PtyProcess& firmlink = StartAtPrompt(20000, 100);
  firmlink.Signal(SIGTERM);
  EXPECT_EQ(firmlink.WaitWithin(std::chrono::seconds(2)), 143) << firmlink.Errors();
}

// A browse that names no file is refused before Browse is clicked: the image already checked, and
// the window, stay as they were.
TEST_F(InteractiveTerminal, ABrowseOfAMissingFileOrAFolderIsRefusedAndChangesNothing) {
  PtyProcess& firmlink = StartAtPrompt(20000, 100);
  const std::size_t before = firmlink.Output().size();
  std::filesystem::create_directory("sub");
  firmlink.Type("browse missing.bin\nbrowse sub\n");
  ASSERT_TRUE(firmlink.ReadUntil(kPrompt)) << firmlink.Output();
  firmlink.Type("q\n");
  EXPECT_EQ(firmlink.Wait(), 0);
  EXPECT_EQ(firmlink.Errors(),
            "firmlink: missing.bin: No such file or directory\n"
            "firmlink: sub: is a folder, not a file\n");
  const std::string after = firmlink.Output().substr(before);
  EXPECT_THAT(after, Not(HasSubstr("File:")));
  EXPECT_THAT(after, Not(HasSubstr("Message:")));
}

// Every text the File field has shown.
std::vector<std::string> FileFields(const std::string& output) {
  std::vector<std::string> fields;
  for (std::size_t at = output.find("\nFile: "); at != std::string::npos;
       at = output.find("\nFile: ", at + 1)) {
    fields.push_back(output.substr(at + 1, output.find('\r', at) - at - 1));
  }
  return fields;
}

// A path ends at a NUL byte on its way to the system, so a typed line holding one would choose a
// file other than the one it names; an arrow key's ESC is no part of any path. Such lines are
// refused, and the image chosen before is the one sent.
TEST_F(InteractiveTerminal, ALineWithControlBytesChoosesNothing) {
  PtyProcess& firmlink = StartAtPrompt(20000, 100);
  test::WriteImage("a.bin", {.version = "03.00.00", .payload = RandomBytes(1000, 2)});
  const std::vector<std::string> filesBefore = FileFields(firmlink.Output());
  ASSERT_FALSE(filesBefore.empty()) << firmlink.Output();
  EXPECT_THAT(filesBefore.back(), HasSubstr("demo.bin"));
  for (const std::string& line : {"b a.bin\x1b[D\n"s, "browse a.bin\0junk\n"s}) {
    firmlink.Type(line);
    ASSERT_TRUE(firmlink.ReadUntil(kPrompt)) << firmlink.Output();
  }
  EXPECT_EQ(FileFields(firmlink.Output()), filesBefore);
  firmlink.Type("upgrade\n");
  ASSERT_TRUE(firmlink.ReadUntil("was successfully upgraded")) << firmlink.Output();
  ASSERT_TRUE(firmlink.ReadUntil(kPrompt)) << firmlink.Output();
  firmlink.Type("q\n");
  EXPECT_EQ(firmlink.Wait(), 0) << firmlink.Errors();
  EXPECT_EQ(firmlink.Errors(),
            "firmlink: 'b a.bin\\x1b[D': a control byte in the line\n"
            "firmlink: 'browse a.bin\\x00junk': a NUL byte in the line\n");
  const std::string& out = firmlink.Output();
  EXPECT_THAT(out.substr(out.rfind("\nLast Status: ")), HasSubstr("to \"02.00.00\"."));
}

// A C1 control (CSI here, as a stray byte and as UTF-8) passes the refusal of control bytes, which
// keeps to what a terminal's keys send; the error lines that quote a line or a path escape it too.
// In a working folder that was removed, a relative path has no absolute form.
TEST_F(InteractiveTerminal, ErrorLinesShowTheTypedBytesEscaped) {
  std::filesystem::create_directory("gone");
  std::filesystem::current_path("gone");
  PtyProcess& firmlink = StartAtPrompt(20000, 100);
  std::filesystem::current_path("..");
  std::filesystem::remove_all("gone");
  for (const std::string& line :
       {"up\x9bgrade\n"s, "\xc2\x9b\n"s, "b a.bin\x1b\a\n"s, "browse \x9b.bin\n"s}) {
    firmlink.Type(line);
    ASSERT_TRUE(firmlink.ReadUntil(kPrompt)) << firmlink.Output();
  }
  firmlink.Type("q\n");
  EXPECT_EQ(firmlink.Wait(), 0) << firmlink.Errors();
  EXPECT_EQ(firmlink.Errors(),
            "firmlink: 'up\\x9bgrade' is not upgrade, browse PATH, cancel or quit\n"
            "firmlink: '\\x9b' is not upgrade, browse PATH, cancel or quit\n"
            "firmlink: 'b a.bin\\x1b\\x07': a control byte in the line\n"
            "firmlink: \\x9b.bin: No such file or directory\n");
}

}  // namespace
}  // namespace firmlink::test
