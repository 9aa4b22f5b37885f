// The command line read with CLI11, and the help text that documents options and exit statuses.
#include "app/command_line.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "app/help_formatter.h"
#include "frontends/common/exit_status.h"
#include "platform/text_encoding.h"
#include "sim/sim_options.h"
#include "station/simulated_port.h"

namespace firmlink::app {
namespace {

// Picks the paragraph that opens the help. kWindowOrTerminal breaks out to the return after the
// switch, which also gives the function a result for a value outside the enum. With no default
// label, a compiler can warn when a new kind has no case.
const char* Description(ProgramKind kind) {
  switch (kind) {
    case ProgramKind::kTerminalOnly:
      return "Firmlink upgrades the firmware of a Norvane. This build has no window: it\n"
             "runs the dialog in the terminal, on the real HID bus unless told otherwise.\n"
             "Field changes, message boxes and beeps are printed as lines, the transfer's\n"
             "progress as a bar.";
    case ProgramKind::kWindows:
      return "Firmlink upgrades the firmware of a Norvane. It runs the dialog in its\n"
             "window, on the real HID bus unless --simulate is given.";
    case ProgramKind::kWindowOrTerminal:
      break;
  }
  return "Firmlink upgrades the firmware of a Norvane. With no options it runs the\n"
         "dialog on the real HID bus, in a window where one can be opened. In the\n"
         "terminal, field changes, message boxes and beeps are printed as lines, the\n"
         "transfer's progress as a bar.";
}

// FIRMLINK_VERSION comes from the build and has to be something a std::string can append, such as
// a string literal. Only the terminal-only build gets a second line, so a script reading the
// version should take the first line.
std::string VersionText(ProgramKind kind, const std::string& programName) {
  const std::string version = programName + " " + FIRMLINK_VERSION;
  if (kind != ProgramKind::kTerminalOnly) return version;
  return version + "\nbuilt without its window: it runs in the terminal only";
}

// Footer puts the simulator's own list of keys straight after this, so the text ends with a line
// end and no blank line.
constexpr const char* kSimulatedHelp =
    "Simulated device OPTIONS (--simulate=OPTIONS, and the script's attach):\n"
    "comma-separated key=value items; defaults in brackets.\n";

// Shown for both Linux kinds and left out of the Windows help. The numbers and command words here
// are plain text, not taken from the code that implements them, so a change to the script
// commands, the typed commands or the station's behaviour needs a matching edit. The empty last
// line separates it from the exit statuses that Footer adds next.
constexpr const char* kTerminalHelp =
    "--script runs on the simulated bus; without --simulate it starts with no\n"
    "device attached, and the script attaches them. With --real it runs on the real\n"
    "HID bus, where attach, detach and sim are bad lines. One command per line;\n"
    "blank lines and lines starting with # are skipped. Each command waits until the\n"
    "dialog is idle:\n"
    "  click Browse|Upgrade|Cancel (or 1019|1020|1021), enter, esc, close,\n"
    "  type TEXT, choose PATH, choose-cancel, attach [OPTIONS], detach [N], wait MS,\n"
    "  state, sim, on report N COMMAND (click, enter, esc, close, detach or attach;\n"
    "  runs once, nested in the transfer, when a device receives data report N of a\n"
    "  transfer).\n"
    "When the script ends, the window is closed as by the close box.\n"
    "On a terminal, without --script, --image or --upgrade, typed lines drive the\n"
    "dialog: upgrade, browse PATH, cancel, quit (or u, b PATH, c, q); the end of\n"
    "input quits. Elsewhere, without --script or --upgrade, the dialog runs until\n"
    "the process is interrupted.\n"
    "In the terminal, SIGINT, SIGTERM and SIGHUP close the window as the close box\n"
    "does (a second one ends the program at once).\n"
    "\n"
    "--list prints one line per HID interface of the bus (the simulated one with\n"
    "--simulate): its path, vendor and product ids, whether it is a Norvane\n"
    "(match), incompatible hardware or unrelated, its input and output report\n"
    "lengths, and whether it opens; with --json one JSON object per interface\n"
    "instead, with its USB serial string.\n"
    "\n"
    "--station (with --image and --simulate) is the production line's station: it\n"
    "reads the image once, prints its version, payload length and SHA-256, and\n"
    "flashes every device present once, each in a firmlink run of its own that\n"
    "reads a sealed private copy of the image. Each --simulate is one device,\n"
    "plugged into port=NAME (by default its position from 1); a device that does\n"
    "not answer waits for its upgrade mode, tried again every 2 s; a serial\n"
    "already flashed is skipped, and a second device with a serial present on\n"
    "another port is not flashed (duplicate-serial). One line per event, JSON\n"
    "Lines with --json; a summary last. SIGINT, SIGTERM and SIGHUP take no new\n"
    "device and close every run as its close box does (a second one ends the\n"
    "station at once). The real HID bus is not watched yet: --station without\n"
    "--simulate is a usage error.\n"
    "\n"
    "--check-only (with --image) identifies the device, has it check the image and\n"
    "prints the verdict: the device's verdict and relation bytes, the version\n"
    "comparison, the message the dialog shows and whether \"Upgrade\" would be\n"
    "enabled. No start or data report is sent; the window is then closed as by the\n"
    "close box.\n"
    "\n";

constexpr const char* kLinuxExitStatus =
    "Exit status:\n"
    "  0   the run ended as asked (with --upgrade: the transfer succeeded; with\n"
    "      --list: exactly one Norvane is present and it opens; with --check-only:\n"
    "      \"Upgrade\" would be enabled)\n"
    "  1   the upgrade failed or was cancelled\n"
    "  2   with --upgrade: \"Upgrade\" was not enabled (its message goes to stderr);\n"
    "      with --check-only: it would not be enabled (the verdict tells why)\n"
    "  3   with --list: no Norvane is present; with --device: it names no interface\n"
    "  4   with --list: one Norvane is present but cannot be opened\n"
    "  5   with --list: several Norvanes are present\n"
    "  64  a usage error: a bad option, or a bad script line\n"
    "  66  --image PATH names no readable regular file (nothing is sent)\n"
    "  73  --report-log FILE cannot take the log: it cannot be opened, is not a\n"
    "      regular file, a terminal or a sink such as /dev/null, lies under /proc or\n"
    "      /sys, or is the image, the script or a replay recording (nothing is sent)\n"
    "  74  a run that did what it was asked lost output to a write error: report-log\n"
    "      lines (told on stderr when it happens) or its standard output (told at\n"
    "      the end; a reader that went away, as with | head, is no error)\n"
    "  75  with --upgrade or --check-only: another run holds the device (nothing is\n"
    "      sent to it)\n"
    "  129, 130, 143  the terminal was closed by SIGHUP, SIGINT or SIGTERM\n"
    "With --station: 0 every device succeeded, 1 any failed or was refused, 73 the\n"
    "production log cannot be opened, 74 a record line could not be written (no\n"
    "new device is taken then), 129, 130, 143 a signal ended it.\n"
    "\n"
    "Examples:\n"
    "  firmlink --image norvane-02.00.00.bin --upgrade\n"
    "      upgrade the attached Norvane in batch mode; the exit status tells how\n"
    "  firmlink --list\n"
    "      check that exactly one Norvane is attached and that it opens\n"
    "  firmlink --image norvane-02.00.00.bin --check-only\n"
    "      ask the attached Norvane whether it would take the image\n"
    "  firmlink-image --image-version 02.00.00 --random 300000 -o demo.bin\n"
    "  firmlink --headless --simulate --image demo.bin --upgrade\n"
    "      make a test image with firmlink-image, and upgrade a simulated Norvane\n"
    "  firmlink --station --image demo.bin --simulate=serial=NV1 \\\n"
    "    --simulate=serial=NV2 --production-log line.csv\n"
    "      flash two simulated Norvanes at once and record each in line.csv\n"
    "  printf 'choose demo.bin\\nclick Browse\\nclick Upgrade\\nstate\\n' |\n"
    "    firmlink --simulate --script -\n"
    "      drive the dialog from a script, here on a simulated Norvane\n"
    "\n"
    "Access rights: the kernel's hidraw nodes belong to root. The udev rule\n"
    "60-norvane.rules gives the user at the seat access to the Norvane and to no\n"
    "other HID device; the Debian package installs it in /usr/lib/udev/rules.d.\n"
    "Installed by hand (in /etc/udev/rules.d), it takes effect after, as root,\n"
    "  udevadm control --reload && udevadm trigger --subsystem-match=hidraw\n"
    "Users not at the seat (ssh, services) need a rule of their own, with GROUP=\n"
    "and MODE=. Without access the dialog finds the Norvane but cannot talk to it;\n"
    "--list shows whether it opens. See firmlink(1).\n";

// A shorter table than the Linux one: statuses that belong to options hidden in the Windows help,
// such as --list, --device and --report-log, are not listed. Footer adds it as plain text, so the
// percent signs around ERRORLEVEL need no escaping.
constexpr const char* kWindowsExitStatus =
    "Exit status:\n"
    "  0   the run ended as asked (with --upgrade: the transfer succeeded)\n"
    "  1   the upgrade failed or was cancelled\n"
    "  2   with --upgrade: \"Upgrade\" was not enabled\n"
    "  64  a usage error: a bad option\n"
    "  66  --image PATH names no readable regular file (nothing is sent)\n"
    "\n"
    "Examples:\n"
    "  start /wait firmlink.exe --image norvane-02.00.00.bin --upgrade\n"
    "      upgrade the attached Norvane in batch mode; %ERRORLEVEL% tells the outcome\n"
    "  firmlink.exe --simulate\n"
    "      try the dialog on a simulated Norvane, without a device\n";

// Part of the help for every kind, because the search belongs to the dialog and not to a front
// end. The blank line at its end sets it apart from whichever section Footer adds next.
constexpr const char* kSearchHelp =
    "The automatic search: whenever a scan finds the Norvane in its upgrade mode\n"
    "(at start-up, and after each device arrival or removal), the dialog looks in\n"
    "its working folder, the folder it was started in, for names ending in .bin\n"
    "(in any case, folders too). Exactly one is taken as the image without asking\n"
    "and the device checks it; the upgrade still waits for \"Upgrade\". None or\n"
    "several empty the path field and offer \"Browse File\". A rescan so replaces\n"
    "an image chosen with Browse or --image.\n"
    "\n";
// Joins the sections in the order they are read: simulated device options, the automatic search,
// then what differs by kind. Windows gets its own statuses and returns early; the two Linux kinds
// get the terminal help and the Linux statuses. Nothing but the one "\n" after the simulator's
// list is put between sections, so each has to end its own last line.
std::string Footer(ProgramKind kind) {
  std::string footer =
      std::string(kSimulatedHelp) + std::string(sim::kSimOptionsHelp) + "\n" + kSearchHelp;
  if (kind == ProgramKind::kWindows) return footer + kWindowsExitStatus;
  return footer + kTerminalHelp + kLinuxExitStatus;
}

// Beyond this even a simulated device that answers at once is not heard in time on a busy 2-core
// machine (from about 2000): the run would fail as with a silent device and tell nothing.
constexpr std::uint32_t kMaxWaitDivisor = 100;

// A CLI11 check: an empty string accepts the value and any other string is the error shown to the
// user. The parse is a trial whose result is dropped, which is why the latency passed does not
// matter; DeviceSetup parses the text again with the latency of the run. Only
// std::invalid_argument becomes a message, and any other exception leaves this function.
std::string CheckSimOptions(const std::string& text) {
  try {
    // port= is the station's; whether the run is one is checked once every option is read
    sim::ParseSimOptions(station::SplitPort(text).options, sim::Latency::kNone);
  } catch (const std::invalid_argument& error) {
    return error.what();
  }
  return {};
}

// What a path names that is not a regular file, said in a user's words.
const char* KindName(std::filesystem::file_type type) {
  using Type = std::filesystem::file_type;
  // CheckScript has already dealt with missing and regular files, and the status it passes was
  // read through symbolic links, so a link is described by its target. The default covers types
  // without a phrase of their own.
  switch (type) {
    case Type::directory:
      return "a folder";
    case Type::fifo:
      return "a FIFO";
    case Type::character:
      return "a character device";
    case Type::block:
      return "a block device";
    case Type::socket:
      return "a socket";
    default:
      return "something else";
  }
}

// Checks --script before anything starts, with the empty string meaning accepted. It looks at
// existence and type, not at read permission, so opening the file later can still fail. A FIFO,
// for example, gives "not a regular file (a FIFO): " and its path.
std::string CheckScript(const std::string& path) {
  // Standard input has no path to look up, so it skips the file tests; a file really named "-" has
  // to be given as "./-".
  if (path == "-") return {};
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (status.type() == std::filesystem::file_type::not_found) return "no such file: " + path;
  // Reached when the status could not be read for a reason other than a missing file, such as a
  // folder on the way that may not be searched. The system's message then says more than "no such
  // file" would.
  if (!std::filesystem::exists(status)) return error.message() + ": " + path;
  if (!std::filesystem::is_regular_file(status)) {
    return std::string("not a regular file (") + KindName(status.type()) + "): " + path;
  }
  return {};
}

}  // namespace

// Tests the count, the pointer and the first character in that order, so argv[0] is not touched
// when there is no argument. "/usr/bin/firmlink" and "firmlink.exe" both give "firmlink"; only the
// last extension goes, so "tool.v2.exe" gives "tool.v2".
std::string ProgramName(int argc, const char* const* argv) {
  if (argc < 1 || argv[0] == nullptr || argv[0][0] == '\0') return "firmlink";
  return std::filesystem::path(argv[0]).stem().string();
}

// Every reason other than kAnswered counts as a usage error, so a new reason that should end
// differently needs its own case.
int ExitStatus(NothingToRun reason) {
  return reason == NothingToRun::kAnswered ? frontends::kExitOk : frontends::kExitUsage;
}

// Declares the options, ties them together, parses, then checks the rules that depend on several
// parsed values. CLI11 stores each value through a reference to a field of line, so line has to
// exist before the options and outlive the parse. Options that are absent keep the defaults of
// CommandLine. Broken rules are thrown as CLI11 errors, so they share one handler with syntax
// errors and end in kUsageError with the message on err; help and version text go to out and end
// in kAnswered.
std::variant<CommandLine, NothingToRun> ParseCommandLine(int argc, const char* const* argv,
                                                         ProgramKind kind, std::ostream& out,
                                                         std::ostream& err) {
  CommandLine line;
  // Set before the CLI::App is built, because the usage line, the version text and the error
  // messages all use this name.
  line.programName = ProgramName(argc, argv);

  CLI::App app(Description(kind), line.programName);
  app.formatter(std::make_shared<HelpFormatter>());
  app.footer(Footer(kind));
  // CLI11 handles this flag, like --help, by throwing from parse, so a run that asks for the
  // version ends in the catch block below and not at the final return.
  app.set_version_flag("--version", VersionText(kind, line.programName));
  // The returned pointers are kept to state rules between options or to hide them on Windows;
  // CLI11 owns the options, and the pointers are valid as long as app is.
  CLI::Option* headless = app.add_flag("--headless", line.headless,
                                       "the terminal front end, even where a display exists");
  // The value may be left out, and take_all gathers repeated uses into the vector in the order
  // given instead of refusing them. CheckSimOptions runs during the parse, so a bad key is
  // reported before any device is made.
  app.add_option("--simulate", line.simulate,
                 "the simulated bus with a simulated Norvane attached; repeat it to attach more")
      ->option_text("[=OPTIONS]")
      ->expected(0, 1)
      ->take_all()
      ->check(CheckSimOptions);
  CLI::Option* script =
      app.add_option("--script", line.script,
                     "run automation commands from FILE, or from standard input with -")
          ->type_name("FILE")
          ->check(CheckScript);
  CLI::Option* real = app.add_flag(
      "--real", line.real,
      "with --script: the real HID bus rather than the simulated one (the default without it)");
  CLI::Option* image =
      app.add_option("--image", line.image, "after start-up, choose PATH through \"Browse File\"")
          ->type_name("PATH");
  CLI::Option* upgrade = app.add_flag(
      "--upgrade", line.upgrade,
      "batch mode: click \"Upgrade\" once start-up (and --image) are done, then close and exit");
  // Both names set the same field, so the --report-log rules below hold for --sim-log too.
  CLI::Option* reportLog =
      app.add_option("--report-log,--sim-log", line.reportLog,
                     "append every report exchanged with any device to FILE, one line each, with "
                     "the milliseconds since the run began")
          ->type_name("FILE");
  // The range keeps 0 out, so the divisor is at least 1, and the upper bound is the point beyond
  // which simulated answers may be missed.
  CLI::Option* shortWaits =
      app.add_option("--short-waits", line.waitDivisor,
                     "for tests on the simulated bus: every counted wait runs out N times sooner "
                     "(N up to 100), so that a device that stops answering ends the run in "
                     "moments")
          ->type_name("N")
          ->check(CLI::Range(1U, kMaxWaitDivisor));
  app.add_flag("--spin-waits", line.spinWaits,
               "every wait for the device spins on a processor core until it ends, as before "
               "waits slept through their idle spins (the same limits, for comparison)");
  CLI::Option* device =
      app.add_option(
             "--device", line.device,
             "show the dialog only the HID interface SELECTOR names: a hidraw path (or a link "
             "to one) or serial=TEXT, the device's USB serial string; one run per device")
          ->type_name("SELECTOR")
          ->check(CLI::Validator(
              [](const std::string& text) {
                // A bare "serial=" would ask for an empty serial, and Selects would then match
                // interfaces whose serial string is empty, so it is refused along with an empty
                // text. As in the other checks, a non-empty result is the error.
                return text.empty() || text == "serial=" ? std::string("an empty selector")
                                                         : std::string();
              },
              "", ""));
  CLI::Option* checkOnly = app.add_flag(
      "--check-only", line.checkOnly,
      "with --image: print the device's verdict on the image and exit without upgrading (status "
      "0 when \"Upgrade\" would be enabled, 2 when not)");
  CLI::Option* list = app.add_flag(
      "--list", line.list,
      "print every HID interface of the bus and whether it opens, then exit (status 0, 3, 4, 5)");
  CLI::Option* json = app.add_flag(
      "--json", line.json,
      "in the terminal: print JSON Lines on standard output instead of text, one object "
      "per event, the last one the outcome; with --list, one object per interface");
  CLI::Option* station =
      app.add_flag("--station", line.station,
                   "with --image and --simulate: flash every device present once, each in a run "
                   "of its own, then print a summary (status 0 all succeeded, 1 any failed)");
  CLI::Option* jobs = app.add_option("--jobs", line.jobs, "with --station: at most N runs at once")
                          ->type_name("N")
                          ->check(CLI::Range(1, 1000));
  CLI::Option* count =
      app.add_option("--count", line.count,
                     "with --station: end once N devices have been flashed or failed")
          ->type_name("N")
          ->check(CLI::Range(1, 1000000));
  CLI::Option* productionLog =
      app.add_option("--production-log", line.productionLog,
                     "with --station: append one CSV line per device flashed or refused to FILE, "
                     "on disk before the device is shown done")
          ->type_name("FILE");
  // needs works one way: --station requires --image, but --image can be used alone. excludes works
  // both ways, so the pairs named here need no second entry under the other option. --json is not
  // excluded, since the station prints JSON Lines too. That --simulate is also required is checked
  // after the parse, with a message of its own.
  station->needs(image)
      ->excludes(upgrade)
      ->excludes(script)
      ->excludes(checkOnly)
      ->excludes(list)
      ->excludes(device)
      ->excludes(reportLog);
  // Without --station these three would be accepted and have no effect. Through it they also
  // require --image, as the rule above applies once the station is asked for.
  jobs->needs(station);
  count->needs(station);
  productionLog->needs(station);
  script->excludes(image)->excludes(upgrade);
  // --simulate was declared without keeping a pointer, so it is named here, and the text must
  // match the declaration. --real without --script is accepted: Simulated() is false then anyway.
  real->excludes("--simulate");
  // --list only looks at the bus, so options that drive the dialog or record its reports are
  // refused. --simulate, --device and --json may go with it.
  list->excludes(script)->excludes(image)->excludes(upgrade)->excludes(reportLog);
  checkOnly->needs(image)->excludes(upgrade)->excludes(script)->excludes(list);
  if (kind == ProgramKind::kWindows) {
    // still read, so that the program can say they belong to the Linux one, but not offered
    for (CLI::Option* linuxOnly : {headless, script, real, reportLog, shortWaits, device, checkOnly,
                                   list, json, station, jobs, count, productionLog}) {
      // An empty group name takes the option out of the help text only. It is still parsed and
      // still fills its field, so the caller can see that it was given.
      linuxOnly->group("");
    }
  }

  try {
    // Values, single-option checks and the needs and excludes rules are all dealt with in this
    // call, so the tests after it can rely on fields that are complete and in range.
    app.parse(argc, argv);
    // a real device's waits are the contract; only simulated ones may be cut short
    if (shortWaits->count() > 0 && !line.Simulated()) {
      // The test counts uses of the option, not its value, so --short-waits=1 is refused on the
      // real bus too, although it would shorten nothing. ValidationError derives from ParseError
      // and reaches the handler below.
      throw CLI::ValidationError(
          "--short-waits", "needs the simulated bus (--simulate, or --script without --real)");
    }
    if (line.station && line.simulate.empty()) {
      throw CLI::ValidationError("--station",
                                 "needs --simulate: the real HID bus is not watched yet");
    }
    for (const std::string& options : line.simulate) {
      // CheckSimOptions strips port= before its trial parse and so lets it through, as --station
      // may come later on the command line. Only now is that known: --simulate=port=2 passes with
      // --station and is a usage error without it.
      if (!line.station && station::SplitPort(options).port) {
        throw CLI::ValidationError("--simulate", "port= is for --station only");
      }
    }
  } catch (const CLI::ParseError& error) {
    // Requests for help and for the version arrive as exceptions whose exit code is 0. app.exit
    // prints their text to out; its return value is not needed, because ExitStatus maps kAnswered
    // to the status.
    if (error.get_exit_code() == 0) {
      app.exit(error, out, err);
      return NothingToRun::kAnswered;
    }
    // The message can repeat text from the command line, so it goes through PrintableText before
    // it reaches the terminal. It is printed here and not by app.exit, which puts the program's
    // name in front and keeps the hint to one line.
    err << line.programName << ": " << platform::PrintableText(error.what()) << "\n"
        << "Run with --help for more information.\n";
    return NothingToRun::kUsageError;
  }
  return line;
}

}  // namespace firmlink::app
