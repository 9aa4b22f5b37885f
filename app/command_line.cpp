// The command line read with CLI11, and the help text that documents options and exit statuses.
#include "app/command_line.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <stdexcept>

#include "frontends/common/exit_status.h"
#include "platform/text_encoding.h"
#include "sim/sim_options.h"

namespace firmlink::app {
namespace {

constexpr const char* kDescription =
    "Firmlink upgrades the firmware of a Norvane. With no options it runs the dialog on the real\n"
    "HID bus, in a window where one can be opened. In the terminal, field changes, message\n"
    "boxes and beeps are printed as lines, and the transfer's progress as a bar. The Windows\n"
    "program runs the window only: --headless, --script, --report-log, --list, --json and\n"
    "--check-only are the Linux program's.";

std::string Footer() {
  return std::string(
             "Simulated device OPTIONS (--simulate=OPTIONS, and the script's attach):\n"
             "comma-separated key=value items; defaults in brackets.\n") +
         std::string(sim::kSimOptionsHelp) +
         "\n"
         "--script runs on the simulated bus; without --simulate it starts with no device\n"
         "attached, and the script attaches them. With --real it runs on the real HID bus, where\n"
         "attach, detach and sim are bad lines. One command per line; blank lines and lines\n"
         "starting with # are skipped. Each command waits until the dialog is idle:\n"
         "  click Browse|Upgrade|Cancel (or 1019|1020|1021), enter, esc, close,\n"
         "  type TEXT, choose PATH, choose-cancel, attach [OPTIONS], detach [N], wait MS,\n"
         "  state, sim, on report N COMMAND (click, enter, esc, close, detach or attach; runs\n"
         "  once, nested in the transfer, when a device receives data report N of a transfer).\n"
         "When the script ends, the window is closed as by the close box.\n"
         "On a terminal, without --script, --image or --upgrade, typed lines drive the dialog:\n"
         "  upgrade, browse PATH, cancel, quit (or u, b PATH, c, q); the end of input quits.\n"
         "Elsewhere, without --script or --upgrade, the dialog runs until the process is\n"
         "interrupted.\n"
         "In the terminal, SIGINT, SIGTERM and SIGHUP close the window as the close box does\n"
         "(a second one ends the program at once).\n"
         "\n"
         "--list prints one line per HID interface of the bus (the simulated one with\n"
         "--simulate): its path, vendor and product ids, whether it is a Norvane (match),\n"
         "incompatible hardware or unrelated, its input and output report lengths, and whether\n"
         "it opens; with --json one JSON object per interface instead, with its USB serial\n"
         "string.\n"
         "\n"
         "--check-only (with --image) identifies the device, has it check the image and prints\n"
         "the verdict: the device's verdict and relation bytes, the version comparison, the\n"
         "message the dialog shows and whether \"Upgrade\" would be enabled. No start or data\n"
         "report is sent; the window is then closed as by the close box.\n"
         "\n"
         "Exit status:\n"
         "  0   the run ended as asked (with --upgrade: the transfer succeeded; with --list:\n"
         "      exactly one Norvane is present and it opens; with --check-only: \"Upgrade\"\n"
         "      would be enabled)\n"
         "  1   the upgrade failed or was cancelled\n"
         "  2   with --upgrade: \"Upgrade\" was not enabled (its message goes to stderr); with\n"
         "      --check-only: it would not be enabled (the verdict tells why)\n"
         "  3   with --list: no Norvane is present; with --device: it names no interface\n"
         "  4   with --list: one Norvane is present but cannot be opened\n"
         "  5   with --list: several Norvanes are present\n"
         "  64  a usage error: a bad option, or a bad script line\n"
         "  66  --image PATH names no readable regular file (nothing is sent)\n"
         "  73  --report-log FILE cannot take the log: it cannot be opened, is a FIFO or a\n"
         "      folder, or is the image file (nothing is sent)\n"
         "  74  a run that did what it was asked lost report-log lines to a write error (the\n"
         "      error is on stderr when it happens)\n"
         "  129, 130, 143  the terminal was closed by SIGHUP, SIGINT or SIGTERM\n"
         "\n"
         "Examples:\n"
         "  firmlink --image norvane-02.00.00.bin --upgrade\n"
         "      upgrade the attached Norvane in batch mode; the exit status tells the outcome\n"
         "  firmlink --list\n"
         "      check that exactly one Norvane is attached and that it opens\n"
         "  firmlink --image norvane-02.00.00.bin --check-only\n"
         "      ask the attached Norvane whether it would take the image, without upgrading\n"
         "  printf 'choose demo.bin\\nclick Browse\\nclick Upgrade\\nstate\\n' |\n"
         "    firmlink --simulate --script -\n"
         "      drive the dialog from a script, here on a simulated Norvane\n"
         "\n"
         "Access rights: the kernel's hidraw nodes belong to root. The udev rule\n"
         "60-norvane.rules gives the user at the seat access to the Norvane and to no other\n"
         "HID device; the Debian package installs it in /usr/lib/udev/rules.d. Installed by\n"
         "hand (in /etc/udev/rules.d), it takes effect after, as root,\n"
         "  udevadm control --reload && udevadm trigger --subsystem-match=hidraw\n"
         "Users not at the seat (ssh, services) need a rule of their own, with GROUP= and\n"
         "MODE=. Without access the dialog finds the Norvane but cannot talk to it; --list\n"
         "shows whether it opens. See firmlink(1).\n";
}

std::string ProgramName(int argc, const char* const* argv) {
  if (argc < 1 || argv[0] == nullptr || argv[0][0] == '\0') return "firmlink";
  return std::filesystem::path(argv[0]).stem().string();
}

std::string CheckSimOptions(const std::string& text) {
  try {
    sim::ParseSimOptions(text, sim::Latency::kNone);
  } catch (const std::invalid_argument& error) {
    return error.what();
  }
  return {};
}

std::string CheckScript(const std::string& path) {
  if (path == "-") return {};
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) return "no such file: " + path;
  if (!std::filesystem::is_regular_file(status)) return "not a regular file: " + path;
  return {};
}

}  // namespace

std::variant<CommandLine, int> ParseCommandLine(int argc, const char* const* argv,
                                                std::ostream& out, std::ostream& err) {
  CommandLine line;
  line.programName = ProgramName(argc, argv);

  CLI::App app(kDescription, line.programName);
  app.footer(Footer());
  app.set_version_flag("--version", line.programName + " " + FIRMLINK_VERSION);
  app.add_flag("--headless", line.headless, "the terminal front end, even where a display exists");
  app.add_option("--simulate", line.simulate,
                 "the simulated bus with a simulated Norvane attached; repeat it to attach more")
      ->type_name("[=OPTIONS]")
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
  CLI::Option* reportLog =
      app.add_option("--report-log,--sim-log", line.reportLog,
                     "append every report exchanged with any device to FILE, one line each, with "
                     "the milliseconds since the run began")
          ->type_name("FILE");
  CLI::Option* shortWaits =
      app.add_option("--short-waits", line.waitDivisor,
                     "for tests on the simulated bus: every counted wait runs out N times sooner, "
                     "so that a device that stops answering ends the run in moments")
          ->type_name("N")
          ->check(CLI::Range(1U, 1'000'000U));
  app.add_flag("--spin-waits", line.spinWaits,
               "every wait for the device spins on a processor core until it ends, as before "
               "waits slept through their idle spins (the same limits, for comparison)");
  app.add_option("--device", line.device,
                 "show the dialog only the HID interface SELECTOR names: a hidraw path (or a link "
                 "to one) or serial=TEXT, the device's USB serial string; one run per device")
      ->type_name("SELECTOR")
      ->check(CLI::Validator(
          [](const std::string& text) {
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
  app.add_flag("--json", line.json,
               "in the terminal: print JSON Lines on standard output instead of text, one object "
               "per event, the last one the outcome; with --list, one object per interface");
  script->excludes(image)->excludes(upgrade);
  real->excludes("--simulate");
  list->excludes(script)->excludes(image)->excludes(upgrade)->excludes(reportLog);
  checkOnly->needs(image)->excludes(upgrade)->excludes(script)->excludes(list);

  try {
    app.parse(argc, argv);
    // a real device's waits are the contract; only simulated ones may be cut short
    if (shortWaits->count() > 0 && !line.Simulated()) {
      throw CLI::ValidationError(
          "--short-waits", "needs the simulated bus (--simulate, or --script without --real)");
    }
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) {
      app.exit(error, out, err);
      return frontends::kExitOk;
    }
    err << line.programName << ": " << platform::PrintableText(error.what()) << "\n"
        << "Run with --help for more information.\n";
    return frontends::kExitUsage;
  }
  return line;
}

}  // namespace firmlink::app
