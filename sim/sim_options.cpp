// Reading simulated-device options, with a message naming the item for every bad one.
#include "sim/sim_options.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "link/protocol.h"

namespace firmlink::sim {

// Turns a comma-separated text such as "serial=A1,fail-at=3" into a device spec, and lists the
// recordings such a text names. Both entry points split the text with ForEachItem, so they agree
// on where an item begins and ends. ParseSimOptions passes each item to Apply, which checks the
// value and writes it straight into the spec; what may accompany a recording is checked last, over
// the collected keys. A refused item leaves through Fail as std::invalid_argument, so the caller
// never receives a half-filled spec.
const std::string_view kSimOptionsHelp =
    "  serial=TEXT        up to 10 characters; empty: no serial number (NV00000001)\n"
    "  version=TEXT       8 characters (01.00.00)\n"
    "  pid=HEX            5750 or 5720; any other id is incompatible hardware (5750)\n"
    "  mode=MODE          upgrade, or normal: the device never answers (upgrade)\n"
    "  description=D      ok or fail: whether its description can be read (ok)\n"
    "  verdict=V          accept, refuse or a byte: its image check verdict (accept)\n"
    "  relation=R         auto, same, newer, older or a byte value (auto)\n"
    "  second-region-after=N  N first-region reports, then second-region ones\n"
    "  fail-at=N, repeat-at=N, drop-at=N, unplug-at=N\n"
    "                     data report N of a transfer (from 1) fails, is asked again,\n"
    "                     is lost, or unplugs the device\n"
    "  no-start, no-check the device does not answer the start or the image check\n"
    "  held-by=PID        another run, process PID, holds the device: it won't open\n"
    "  latency=L          none or usb-fs (usb-fs; none with --script)\n"
    "  replay=FILE        answer as the device did in FILE, a report log; only\n"
    "                     serial, pid, description and latency go with it\n";

namespace {

// Gives messages one shape, as in "fail-at: '0' is not a whole number of at least 1". It never
// returns, so callers use the checked value right after the call.
[[noreturn]] void Fail(std::string_view key, const std::string& what) {
  throw std::invalid_argument(std::string(key) + ": " + what);
}

// Appended piece by piece: GCC 12 at -O3 takes "'" + std::string for an overlapping copy
// (-Wrestrict, a false warning).
std::string Quoted(std::string_view value) {
  std::string quoted;
  quoted.reserve(value.size() + 2);
  quoted.append(1, '\'').append(value).append(1, '\'');
  return quoted;
}

// Decimal, or hexadecimal after 0x.
std::optional<std::uint64_t> Number(std::string_view text) {
  int base = 10;
  // A bare "0x" is too short to count as a prefix: it stays decimal, stops at the x and is
  // refused. The prefix has to go because from_chars does not skip one in base 16.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // Leftover characters refuse the whole text, so "12a" gives nothing rather than 12. Spaces and
  // signs fail too, since from_chars skips neither for an unsigned value, and so does a number
  // past 64 bits.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return {};
  return value;
}

// The number arrives in 64 bits and is checked before it is narrowed: 4294967296 is refused, where
// the cast alone would wrap it to 0.
std::uint32_t Count(std::string_view key, std::string_view value, std::uint32_t least) {
  const auto number = Number(value);
  if (!number || *number < least || *number > std::numeric_limits<std::uint32_t>::max()) {
    Fail(key, Quoted(value) + " is not a whole number of at least " + std::to_string(least));
  }
  return static_cast<std::uint32_t>(*number);
}

// A named code, or a byte value given as a number.
std::uint8_t Code(std::string_view key, std::string_view value, std::string_view names) {
  // Callers try their named codes first; names only fills the message. "31" and "0x1f" both give
  // 31, and 256 is refused.
  const auto number = Number(value);
  if (!number || *number > 0xFF) {
    Fail(key, Quoted(value) + " is neither " + std::string(names) + " nor a byte value");
  }
  return static_cast<std::uint8_t>(*number);
}

// Bare digits are hexadecimal here, unlike in Number: "5750" and "0x5750" both give 0x5750.
std::uint16_t ProductId(std::string_view value) {
  std::string_view digits = value;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
  }
  std::uint32_t id = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id, 16);
  // from_chars reports only what overflows 32 bits, so "10000", which is 0x10000, needs the range
  // test to keep the cast from cutting it to 0.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
      id > 0xFFFF) {
    Fail("pid", Quoted(value) + " is not a hexadecimal product id (such as 5750)");
  }
  return static_cast<std::uint16_t>(id);
}

// A repeated key overwrites the earlier one: "fail-at=2,fail-at=5" leaves 5. A missing value
// differs from an empty one: "serial" is refused, while "serial=" sets an empty serial.
void Apply(SimDeviceSpec& spec, std::string_view key, std::optional<std::string_view> value) {
  NorvaneConfig& config = spec.config;
  const bool isFlag = key == "no-start" || key == "no-check";
  // Flags are settled before the test for a missing value, which would refuse them. "no-start="
  // fails as well, because an empty value still counts as a value.
  if (isFlag) {
    if (value) Fail(key, "takes no value");
    (key == "no-start" ? config.noStartAnswer : config.noCheckAnswer) = true;
    return;
  }
  if (!value) Fail(key, "needs a value (" + std::string(key) + "=...)");
  const std::string_view v = *value;
  if (key == "serial") {
    if (v.size() > 10) Fail(key, Quoted(v) + " is longer than 10 characters");
    config.serial = std::string(v);
  } else if (key == "version") {
    if (v.size() != 8) Fail(key, Quoted(v) + " is not 8 characters long");
    config.version = std::string(v);
  } else if (key == "pid") {
    config.productId = ProductId(v);
  } else if (key == "mode") {
    if (v != "upgrade" && v != "normal") Fail(key, Quoted(v) + " is neither upgrade nor normal");
    config.upgradeMode = v == "upgrade";
  } else if (key == "description") {
    if (v != "ok" && v != "fail") Fail(key, Quoted(v) + " is neither ok nor fail");
    config.descriptionReadable = v == "ok";
  } else if (key == "verdict") {
    if (v == "accept") {
      // Resetting, rather than doing nothing, lets "verdict=refuse,verdict=accept" end without the
      // earlier refusal.
      config.verdict.reset();
    } else if (v == "refuse") {
      config.verdict = CHECK_REFUSED;
    } else {
      config.verdict = Code(key, v, "accept, refuse");
    }
  } else if (key == "relation") {
    if (v == "auto") {
      config.relation.reset();
    } else if (v == "same") {
      config.relation = VERSION_SAME;
    } else if (v == "newer") {
      config.relation = VERSION_NEWER;
    } else if (v == "older") {
      config.relation = VERSION_OLDER;
    } else {
      config.relation = Code(key, v, "auto, same, newer, older");
    }
  } else if (key == "second-region-after") {
    config.secondRegionAfter = Count(key, v, 0);
  } else if (key == "fail-at") {
    config.failAt = Count(key, v, 1);
  } else if (key == "repeat-at") {
    config.repeatAt = Count(key, v, 1);
  } else if (key == "drop-at") {
    config.dropAt = Count(key, v, 1);
  } else if (key == "unplug-at") {
    config.unplugAt = Count(key, v, 1);
  } else if (key == "held-by") {
    config.heldBy = Count(key, v, 1);
  } else if (key == "replay") {
    try {
      // The recording is read during parsing, so an unusable one is reported before any device is
      // attached.
      spec.replay = std::make_shared<const Recording>(Recording::Read(std::string(v)));
    } catch (const std::invalid_argument& error) {
      // Thrown again so that the message starts with the key and the file name; exceptions of
      // other types pass through unchanged.
      Fail(key, Quoted(v) + ": " + error.what());
    }
  } else if (key == "latency") {
    if (v != "none" && v != "usb-fs") Fail(key, Quoted(v) + " is neither none nor usb-fs");
    spec.latency = v == "none" ? Latency::kNone : Latency::kUsbFullSpeed;
  } else {
    Fail(key,
         "unknown option; known are serial, version, pid, mode, description, verdict, "
         "relation, second-region-after, fail-at, repeat-at, drop-at, unplug-at, "
         "no-start, no-check, latency, replay");
  }
}

// Calls onItem(key, value) for each comma-separated item in order; an item without "=" has no
// value.
template <typename OnItem>
void ForEachItem(std::string_view text, OnItem onItem) {
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    // Without a further comma the item was the whole rest, and emptying text ends the loop.
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    // Doubled or trailing commas are harmless: "a=1,,b=2," yields two items. A value can't contain
    // a comma itself.
    if (item.empty()) continue;
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos) {
      onItem(item, std::optional<std::string_view>());
    } else {
      // Only the first "=" separates, so "replay=a=b.log" gives the value "a=b.log".
      onItem(item.substr(0, equals), std::optional<std::string_view>(item.substr(equals + 1)));
    }
  }
}

}  // namespace

SimDeviceSpec ParseSimOptions(std::string_view text, Latency defaultLatency) {
  SimDeviceSpec spec;
  spec.latency = defaultLatency;
  // These are views into text, valid for the whole call, and kept because replay may come after
  // the keys it excludes.
  std::vector<std::string_view> keys;
  ForEachItem(text, [&](std::string_view key, std::optional<std::string_view> value) {
    keys.push_back(key);
    Apply(spec, key, value);
  });
  // Checking after the last item makes the order irrelevant: "fail-at=3,replay=f" and
  // "replay=f,fail-at=3" are both refused, naming fail-at.
  if (spec.replay) {
    // the rest say how the device answers, which the recording already does
    for (std::string_view key : keys) {
      if (key != "serial" && key != "pid" && key != "description" && key != "latency" &&
          key != "replay") {
        Fail(key, "does not go with replay, whose recording gives the device's answers");
      }
    }
  }
  return spec;
}

// Opens no file and checks no other option, so a text that ParseSimOptions would refuse still
// gives its list. Names keep their order and duplicates; "replay" without "=" is skipped, while
// "replay=" adds an empty name.
std::vector<std::string> ReplayFilesOf(std::string_view text) {
  std::vector<std::string> files;
  ForEachItem(text, [&files](std::string_view key, std::optional<std::string_view> value) {
    if (key == "replay" && value) files.emplace_back(*value);
  });
  return files;
}

}  // namespace firmlink::sim
