// A report log is never an input of its run: not the image, whichever way the image is chosen and
// whichever name of it the log is given, nor the script or a recording. The file is refused where
// it is read, left as it was, and nothing is flashed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontends/terminal/typed_commands.h"
#include "tests/app/firmlink_run.h"
#include "tests/app/pty_process.h"

namespace firmlink::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

const std::string kPrompt(frontends::kTypedCommandsPrompt);
const std::string kIsTheLog =
    "Message: This file is the report log, not an image: please select another file";

// What the log hears when the run finds it among its inputs.
std::string TakenBack(const std::string& log) {
  return "firmlink: --report-log: " + log +
         ": the run opened it as an input; this run's lines are taken back and the run goes on "
         "without its log\n";
}

struct ImageRoute {
  const char* name;
  // demo.bin where the automatic search finds it, or sub/demo.bin where it finds nothing
  bool inWorkingFolder;
  std::vector<std::string> args;  // besides the log
  std::string script;             // on standard input; empty: none
  std::string typed;              // typed at a terminal; empty: no terminal
  int status;
};

const ImageRoute kImageRoutes[] = {
    {"the automatic search, then a script's click Upgrade",
     true,
     {"--simulate", "--script", "-"},
     "click Upgrade\nsim\n",
     "",
     73},
    {"the automatic search in batch mode",
     true,
     {"--headless", "--simulate=latency=none", "--upgrade"},
     "",
     "",
     2},
    {"a script's choose and Browse",
     false,
     {"--simulate", "--script", "-"},
     "choose sub/demo.bin\nclick Browse\nclick Upgrade\nsim\n",
     "",
     73},
    {"a path typed in the field and Enter",
     false,
     {"--simulate", "--script", "-"},
     "type sub/demo.bin\nenter\nsim\n",
     "",
     73},
    {"a typed browse",
     false,
     {"--headless", "--simulate"},
     "",
     "browse sub/demo.bin\nupgrade\nquit\n",
     73},
};

// The image by its own name, through a symbolic link, and as a hard link in another folder.
enum class LogName { kImage, kSymbolicLink, kHardLink };

class LogAsInput : public FirmlinkRun {
 protected:
  // demo.bin where the route finds it, and the log's name for it
  std::string Prepare(const ImageRoute& route, LogName name) {
    for (const char* leftover : {"demo.bin", "sub", "other", "link.log"}) fs::remove_all(leftover);
    WriteImage();
    const std::string image = route.inWorkingFolder ? "demo.bin" : "sub/demo.bin";
    if (!route.inWorkingFolder) {
      fs::create_directory("sub");
      fs::rename("demo.bin", image);
    }
    switch (name) {
      case LogName::kImage:
        return image;
      case LogName::kSymbolicLink:
        fs::create_symlink(image, "link.log");
        return "link.log";
      case LogName::kHardLink:
        fs::create_directory("other");
        fs::create_hard_link(image, "other/hard.log");
        return "other/hard.log";
    }
    return {};
  }
};

TEST_F(LogAsInput, AnImageThatIsTheLogIsRefusedByEveryRouteAndLeftAsItWas) {
  for (const ImageRoute& route : kImageRoutes) {
    for (const LogName name : {LogName::kImage, LogName::kSymbolicLink, LogName::kHardLink}) {
      const std::string log = Prepare(route, name);
      SCOPED_TRACE(std::string(route.name) + ", the log named " + log);
      const std::string image = route.inWorkingFolder ? "demo.bin" : "sub/demo.bin";
      const std::vector<std::uint8_t> before = ReadBytes(image);
      std::vector<std::string> args = route.args;
      args.insert(args.end(), {"--report-log", log});

      ProcessResult run;
      if (route.typed.empty()) {
        run = RunProcess(kFirmlink, args, route.script);
      } else {
        PtyProcess firmlink(kFirmlink, args, 100);
        for (const std::string& line : Lines(route.typed)) {
          ASSERT_TRUE(firmlink.ReadUntil(kPrompt)) << firmlink.Output();
          firmlink.Type(line + "\n");
        }
        run.status = firmlink.Wait();
        run.out = firmlink.Output();
        run.err = firmlink.Errors();
      }
      EXPECT_EQ(run.status, route.status) << run.err;
      EXPECT_THAT(run.out, HasSubstr(kIsTheLog));
      EXPECT_THAT(run.err, HasSubstr(TakenBack(log)));
      EXPECT_THAT(run.out, Not(HasSubstr("Upgrading")));
      EXPECT_EQ(ReadBytes(image), before);
      // the device was asked nothing about the file, and sent no part of it
      for (const nlohmann::json& answer : JsonLines(run.out)) {
        const nlohmann::json& device = answer["devices"][0];
        EXPECT_EQ(device["checks"], 0);
        EXPECT_EQ(device["starts"], 0);
        EXPECT_EQ(device["data_reports"], 0);
      }
    }
  }
}

struct NamedInput {
  const char* name;
  const char* file;               // the input, which the log is named as or linked to
  std::vector<std::string> args;  // besides the log; a shell's when they start with -c
  int status;
  std::string err;  // after "firmlink: "; LOG stands for the log's name
};

// The command line's own inputs are refused before any device is touched, as the --image file
// is; a recording a script attaches is refused where it is read.
const NamedInput kNamedInputs[] = {
    {"--script FILE",
     "script.txt",
     {"--script", "script.txt"},
     73,
     "--report-log: LOG: it is the script\n"},
    {"--script - with the file on standard input",
     "script.txt",
     {"-c", "exec \"$0\" \"$@\" <script.txt", kFirmlink, "--script", "-"},
     73,
     "--report-log: LOG: it is the script\n"},
    {"--simulate=replay=FILE",
     "recording.log",
     {"--simulate=replay=recording.log", "--image", "demo.bin", "--upgrade"},
     73,
     "--report-log: LOG: it is the replay recording\n"},
    {"a recording a script attaches",
     "recording.log",
     {"-c", "echo 'attach replay=recording.log' | exec \"$0\" \"$@\"", kFirmlink, "--script", "-"},
     64,
     "--report-log: LOG: the run opened it as an input; this run's lines are taken back and the "
     "run goes on without its log\n"
     "firmlink: script line 1: attach: replay: 'recording.log': it is the report log\n"},
};

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
  }
  return text;
}

TEST_F(LogAsInput, AScriptOrARecordingThatIsTheLogIsRefusedAndLeftAsItWas) {
  WriteImage();
  // a script that would log reports, and a recording of a whole run
  std::ofstream("script.txt") << "attach\nclick Upgrade\n";
  ASSERT_EQ(RunProcess(kFirmlink, {"--simulate", "--image", "demo.bin", "--upgrade", "--report-log",
                                   "recording.log"})
                .status,
            0);
  for (const NamedInput& input : kNamedInputs) {
    fs::remove("link.log");
    fs::create_symlink(input.file, "link.log");
    const std::vector<std::uint8_t> before = ReadBytes(input.file);
    for (const std::string& log : {std::string(input.file), std::string("link.log")}) {
      SCOPED_TRACE(std::string(input.name) + ", the log named " + log);
      std::vector<std::string> args = input.args;
      args.insert(args.end(), {"--report-log", log});
      const bool shell = args.front() == "-c";
      const ProcessResult run = RunProcess(shell ? "/bin/sh" : kFirmlink, args);
      EXPECT_EQ(run.status, input.status) << run.err;
      EXPECT_EQ(run.err, "firmlink: " + Replaced(input.err, "LOG", log));
      EXPECT_EQ(ReadBytes(input.file), before);
    }
  }
}

}  // namespace
}  // namespace firmlink::test
