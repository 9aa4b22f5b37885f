// firmlink-uhid: puts a simulated Norvane on the kernel's HID stack through /dev/uhid, where it
// gets a hidraw node like a real one, and answers its reports until SIGTERM or SIGINT. SIGUSR1
// unplugs it and plugs in a fresh one, with the --then options when given. Every removal prints
// the device's summary line; the last line is the final state.
#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "sim/sim_options.h"
#include "sim/uhid/device_summary.h"
#include "sim/uhid/uhid_norvane.h"

namespace firmlink::sim {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 64;
constexpr const char* kUhidNode = "/dev/uhid";

std::string CheckOptions(const std::string& text) {
  try {
    // the kernel's device answers as a Norvane does; replay stays with the in-process bus
    if (ParseSimOptions(text, Latency::kUsbFullSpeed).replay) {
      return "replay: only firmlink --simulate replays a recording";
    }
  } catch (const std::invalid_argument& error) {
    return error.what();
  }
  return {};
}

std::unique_ptr<UhidNorvane> PlugIn(int uhid, const SimDeviceSpec& spec) {
  auto device = std::make_unique<UhidNorvane>(uhid, spec);
  char pid[8];
  std::snprintf(pid, sizeof pid, "%04x", unsigned{spec.config.productId});
  std::cout << "uhid: plugged in pid=" << pid << " serial=" << spec.config.serial << std::endl;
  return device;
}

void Unplug(std::unique_ptr<UhidNorvane>& device) {
  const std::string summary = DeviceSummary(device->Device());
  device.reset();
  std::cout << "uhid: removed " << summary << std::endl;
}

// Serves the device until a stopping signal; SIGUSR1 swaps it for one made from `next`.
int Serve(int uhid, int signals, const SimDeviceSpec& first, const SimDeviceSpec& next) {
  std::unique_ptr<UhidNorvane> device = PlugIn(uhid, first);
  std::array<pollfd, 2> watch{{{uhid, POLLIN, 0}, {signals, POLLIN, 0}}};
  for (;;) {
    if (poll(watch.data(), watch.size(), -1) < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::system_category(), "poll");
    }
    if ((watch[1].revents & POLLIN) != 0) {
      signalfd_siginfo signal{};
      if (read(signals, &signal, sizeof signal) != static_cast<ssize_t>(sizeof signal)) {
        throw std::system_error(errno, std::system_category(), "signalfd read");
      }
      Unplug(device);
      if (signal.ssi_signo != SIGUSR1) return kExitOk;
      device = PlugIn(uhid, next);
      continue;
    }
    if (watch[0].revents != 0) device->HandleEvent();
  }
}

}  // namespace
}  // namespace firmlink::sim

int main(int argc, char** argv) {
  using namespace firmlink::sim;
  std::string options;
  std::optional<std::string> then;
  CLI::App app(
      "Puts a simulated Norvane on the kernel's HID stack through /dev/uhid until SIGTERM or\n"
      "SIGINT; SIGUSR1 unplugs it and plugs in a fresh one. Each removal prints one line with\n"
      "the device's counts and the SHA-256 of the payload it holds.",
      "firmlink-uhid");
  app.footer("Device OPTIONS: comma-separated key=value items; defaults in brackets.\n" +
             std::string(kSimOptionsHelp));
  app.add_option("DEVICE", options, "the device's OPTIONS, as in firmlink --simulate=OPTIONS")
      ->check(CheckOptions);
  app.add_option("--then", then, "the device that SIGUSR1 plugs in (default: as DEVICE)")
      ->type_name("OPTIONS")
      ->check(CheckOptions);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);
    return status == 0 ? kExitOk : kExitUsage;
  }
  const SimDeviceSpec first = ParseSimOptions(options, Latency::kUsbFullSpeed);
  const SimDeviceSpec next = then ? ParseSimOptions(*then, Latency::kUsbFullSpeed) : first;

  // the signals arrive as readable data, so the loop removes the device before it exits
  sigset_t stopping;
  sigemptyset(&stopping);
  for (const int signal : {SIGTERM, SIGINT, SIGUSR1}) sigaddset(&stopping, signal);
  sigprocmask(SIG_BLOCK, &stopping, nullptr);
  const int signals = signalfd(-1, &stopping, SFD_CLOEXEC);
  const int uhid = open(kUhidNode, O_RDWR | O_CLOEXEC);
  if (signals < 0 || uhid < 0) {
    std::cerr << "firmlink-uhid: cannot open " << (signals < 0 ? "a signalfd" : kUhidNode) << ": "
              << std::strerror(errno) << std::endl;
    return kExitFailed;
  }
  try {
    return Serve(uhid, signals, first, next);
  } catch (const std::system_error& error) {
    std::cerr << "firmlink-uhid: " << error.what() << std::endl;
    return kExitFailed;
  }
}
