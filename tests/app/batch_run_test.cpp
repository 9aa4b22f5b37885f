// Batch runs: how each ends and its exit status, and what odd paths and bytes from outside do to
// them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/app/firmlink_run.h"

namespace firmlink::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// One row of the exit status table: the arguments and input for a run of the program, and what it
// must leave behind. The loop in ExitStatusTellsHowTheRunEnded plays each row in a process of its
// own and compares the status exactly, but the two output streams by substring. A row therefore
// pins the wording it names and lets the text around it change.
struct Batch {
  const char* name;
  bool image;  // demo.bin in the working folder
  std::vector<std::string> args;
  std::string input;
  int status;
  std::vector<std::string> out;  // each printed somewhere on standard output
  // An empty string is found in any text, so a row with "" here checks nothing about standard
  // error.
  const char* err;
};

using namespace std::string_literals;

// The row with a NUL needs its s suffix: from a plain literal the string would stop at the zero
// byte, and the script would end at "choose demo" without the byte under test. The wait row uses
// 2^63, one more than a signed 64-bit count can hold.
const Batch kBatches[] = {
    // the main job's command, at the speed of the wire, where reports move the bar
    {"transfer succeeds",
     true,
     {"--headless", "--simulate", "--image", "demo.bin", "--upgrade"},
     "",
     0,
     {"\nProgress: 10 %\n",
      "\nMessage: Device upgrade has been completed.\n[beep] ok\n"
      "Last Status: Device \"NV00000001\" was successfully upgraded"},
     ""},
    // a device that answers at once leaves the bar few steps: the lines still come, all ten
    {"transfer succeeds at once",
     true,
     {"--headless", "--simulate=latency=none", "--image", "demo.bin", "--upgrade"},
     "",
     0,
     {"\nProgress: 10 %\nProgress: 20 %\nProgress: 30 %\nProgress: 40 %\nProgress: 50 %\n"
      "Progress: 60 %\nProgress: 70 %\nProgress: 80 %\nProgress: 90 %\nProgress: 100 %\n"
      "Message: Device upgrade has been completed.\n"},
     ""},
    {"transfer fails",
     true,
     {"--simulate=latency=none,fail-at=2", "--upgrade"},
     "",
     1,
     {"\nLast Status: Device \"NV00000001\" was failed to upgraded"},
     "firmlink: Communication error: Uploading is failed, please try again Device \"NV00000001\" "
     "was failed to upgraded from version \"01.00.00\" to \"02.00.00\".\n"},
    {"device not in upgrade mode",
     true,
     {"--simulate=latency=none,mode=normal", "--upgrade"},
     "",
     2,
     {},
     "firmlink: Device is not in upgrade mode."},
    {"Upgrade not enabled",
     false,
     {"--headless", "--simulate=latency=none", "--upgrade"},
     "",
     2,
     {"\nDevice Status: Norvane is connected\n"},
     "firmlink: Do you want to upgrade the device?  Browse a file for upgrade.\n"},
    {"image missing",
     false,
     {"--simulate", "--image", "missing.bin", "--upgrade"},
     "",
     66,
     {},
     "firmlink: missing.bin: No such file or directory\n"},
    {"image is a folder",
     false,
     {"--simulate", "--image", ".", "--upgrade"},
     "",
     66,
     {},
     "firmlink: .: Is a directory\n"},
    {"image path empty",
     false,
     {"--simulate", "--image", "", "--upgrade"},
     "",
     66,
     {},
     "firmlink: : No such file or directory\n"},
    {"bad device option", false, {"--simulate=pid=xyz"}, "", 64, {}, "pid: 'xyz'"},
    {"script with batch mode", false, {"--script", "-", "--upgrade"}, "", 64, {}, "--upgrade"},
    {"check only without an image", false, {"--simulate", "--check-only"}, "", 64, {}, "--image"},
    {"check only with batch mode",
     true,
     {"--simulate", "--image", "demo.bin", "--check-only", "--upgrade"},
     "",
     64,
     {},
     "--upgrade"},
    {"bad script line",
     false,
     {"--script", "-"},
     "attach\nclik Upgrade\nstate\n",
     64,
     {},
     "script line 2: unknown command 'clik'"},
    {"NUL in a path",
     false,
     {"--script", "-"},
     "attach\nchoose demo\0.bin\nstate\n"s,
     64,
     {},
     "script line 2: a NUL byte in the line"},
    {"wait past the largest count",
     false,
     {"--script", "-"},
     "wait 9223372036854775808\nstate\n",
     64,
     {},
     "script line 1: wait: '9223372036854775808' milliseconds is too long a wait"},
    {"real bus with a simulated device",
     false,
     {"--script", "-", "--real", "--simulate"},
     "",
     64,
     {},
     "--simulate"},
    {"simulated devices asked for on the real bus",
     false,
     {"--script", "-", "--real"},
     "attach\nstate\n",
     64,
     {},
     "script line 1: attach: no simulated devices with --real"},
    {"waits too short for an answer",
     false,
     {"--simulate", "--short-waits=101", "--upgrade"},
     "",
     64,
     {},
     "--short-waits: Value 101 not in range 1 to 100"},
    {"empty replay recording",
     false,
     {"--simulate=replay=empty.log", "--upgrade"},
     "",
     64,
     {},
     "replay: 'empty.log': holds no report"},
    {"help", false, {"--help"}, "", 0, {"Exit status:"}, ""},
    {"version", false, {"--version"}, "", 0, {"1.1.13"}, ""},
};

TEST_F(FirmlinkRun, ExitStatusTellsHowTheRunEnded) {
  // Made once for the replay row; the loop below removes only demo.bin, so this file lasts through
  // every row.
  std::ofstream("empty.log").close();
  for (const Batch& batch : kBatches) {
    SCOPED_TRACE(batch.name);
    // The rows share one folder, so an image left by an earlier row would let a row that expects
    // none find one. Removing a file that is not there does no harm.
    std::remove("demo.bin");
    if (batch.image) WriteImage();
    const ProcessResult run = RunProcess(kFirmlink, batch.args, batch.input);
    EXPECT_EQ(run.status, batch.status) << run.err;
    for (const std::string& out : batch.out) EXPECT_THAT(run.out, HasSubstr(out));
    EXPECT_THAT(run.err, HasSubstr(batch.err));
    // nothing after a bad script line runs
    EXPECT_THAT(run.out, Not(HasSubstr("{\"open\"")));
  }
}

// A relative path cannot be made whole once the working folder is gone: the run says so and ends
// as for any other bad path, instead of aborting.
TEST_F(FirmlinkRun, RelativePathsAfterTheWorkingFolderIsGoneAreRefused) {
  // As in the table above, the error text is matched as a substring, so a case may give just the
  // part that matters.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    int status;
    const char* err;
  };
  const Case cases[] = {
      {"--image", {"--simulate", "--image", "demo.bin", "--upgrade"}, "", 66, "demo.bin: "},
      {"choose",
       {"--script", "-"},
       "attach\nchoose demo.bin\nstate\n",
       64,
       "script line 2: choose: demo.bin: No such file or directory"},
  };
  std::filesystem::create_directory("gone");
  std::filesystem::current_path("gone");
  // The path is asked for while the folder still exists, then the folder is removed from under the
  // process. POSIX systems allow this for an empty folder, and the runs below inherit a working
  // folder that is gone.
  std::filesystem::remove(std::filesystem::current_path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult run = RunProcess(kFirmlink, c.args, c.input);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.err));
  }
  // Goes back to the fixture's folder, so that what runs later in this process has a working
  // folder again. The checks above are EXPECT, which do not return early, so a failed one still
  // gets here.
  std::filesystem::current_path(folder.Path());
}

// Puts control bytes into the places an outsider can fill, a device serial, a file name and a
// script line, and checks both streams twice: the raw bytes must be absent, and their escaped form
// present, so that simply dropping them would fail too.
TEST_F(FirmlinkRun, DeviceAndFileBytesReachNoTerminalRaw) {
  WriteImage();
  // ESC ] 0 ; starts the sequence that sets a terminal's title and BEL ends it, so printing this
  // name raw would change the window. The file must exist under this name for the upgrade rows to
  // load it.
  const std::string image = "title\x1b]0;owned\x07.bin";
  std::filesystem::copy_file("demo.bin", image);
  // The failure is wanted: its message quotes the serial on standard error, while the printed
  // fields show it on standard output. ESC [ 2 J would clear the screen.
  const std::string device = "--simulate=latency=none,fail-at=3,serial=\x1b[2JNV";
  // The doubled backslash makes this the four visible characters \x1b, not the ESC byte, so the
  // expected text passes the search for raw bytes.
  const std::string serialShown = "\"\\x1b[2JNV\"";
  const std::string imageShown = "title\\x1b]0;owned\\x07.bin";
  struct Shown {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::vector<std::string> out;
    std::string err;
  };
  const Shown runs[] = {
      {"printed fields and the failure",
       {"--headless", device, "--image", image, "--upgrade"},
       "",
       {"\nDevice Serial Number: \\x1b[2JNV\n", "\nFile: ", imageShown + "\n"},
       "Device " + serialShown + " was failed to upgraded"},
      {"JSON", {"--json", device, "--image", image, "--upgrade"}, "", {"\\u001b[2JNV"}, ""},
      {"a missing image",
       {"--simulate", "--image", "missing-" + image},
       "",
       {},
       "firmlink: missing-" + imageShown + ": No such file or directory\n"},
      {"a bad script line", {"--script", "-"}, "click \x1b[2J\n", {}, "'\\x1b[2J' is not"},
  };
  for (const Shown& shown : runs) {
    SCOPED_TRACE(shown.name);
    const ProcessResult run = RunProcess(kFirmlink, shown.args, shown.input);
    // Both streams are searched in every row, also where the row expects text on just one of them.
    for (const std::string* text : {&run.out, &run.err}) {
      EXPECT_EQ(text->find('\x1b'), std::string::npos) << *text;
      EXPECT_EQ(text->find('\x07'), std::string::npos) << *text;
    }
    for (const std::string& out : shown.out) EXPECT_THAT(run.out, HasSubstr(out));
    EXPECT_THAT(run.err, HasSubstr(shown.err));
  }
}

// A reader that stops reading (`| head`) must not end the transfer: what cannot be printed is
// dropped, the upgrade runs to its end, tells the device to leave, and the run ends with its own
// status.
TEST_F(FirmlinkRun, AnOutputThatGoesAwayDoesNotEndTheTransfer) {
  // Sets both the size of the image and the number of reports expected at the end, so the two
  // change together.
  constexpr int kBlocks = 200;
  // 200 * 1008 = 201600 bytes, long enough that most of the transfer is still to come when the
  // first ten percent are reported.
  WriteImage(kBlocks * 1008);
  RunningProcess process(kFirmlink, {"--headless", "--simulate", "--image", "demo.bin", "--upgrade",
                                     "--sim-log", "sim.log"});
  // Waits for proof that the transfer is under way, so that the output closes in the middle of it
  // and not before it starts. ASSERT, because without that line the rest would test something
  // else.
  ASSERT_TRUE(process.ReadUntil("\nProgress: 10 %\n"));
  process.CloseOutput();
  const ProcessResult run = process.Finish();
  EXPECT_EQ(run.status, 0) << run.err;

  std::vector<std::string> sent;
  // The log holds both directions; only the lines marked '>' are kept, each cut to its first two
  // characters, which are the first byte in hex.
  for (const LogLine& line : ReadReportLog("sim.log")) {
    if (line.direction == '>') sent.push_back(line.bytes.substr(0, 2));
  }
  // Stops here when nothing was logged, since back() on an empty log below would be undefined.
  ASSERT_FALSE(sent.empty());
  // 201 reports must start with 02 for 200 blocks. A transfer cut short when the output closed
  // would leave fewer, even if the status were 0.
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "02"), kBlocks + 1);
  // Looks at the last line of the whole log, not of the filtered list, so nothing in either
  // direction may follow this report. Eleven characters are four bytes in hex with the spaces
  // between them.
  EXPECT_EQ(ReadReportLog("sim.log").back().bytes.substr(0, 11), "01 04 ff ff");
}

}  // namespace
}  // namespace firmlink::test
