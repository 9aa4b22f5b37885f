// The device list, as text lines or as JSON objects.
#include "app/list_devices.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/open_failure.h"
#include "frontends/common/exit_status.h"
#include "frontends/terminal/json_text.h"
#include "link/discovery.h"
#include "platform/text_encoding.h"

namespace firmlink::app {
namespace {

using Json = nlohmann::ordered_json;

// One interface as the listing tells it.
struct Listed {
  // Refers to an element of the vector ListDevices loops over, so a Listed must not outlive it.
  const platform::HidInterfaceInfo& info;
  PathMatch match;
  std::optional<platform::HidCaps> caps;
  std::optional<std::string> failure;  // why it does not open
};

// Pads to four digits, so 0x483 gives "0483"; sixteen bits never need more, which leaves room in
// text for the ending null.
std::string Hex4(std::uint16_t value) {
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "%04x", value);
  return text.data();
}

const char* MatchWord(PathMatch match) {
  switch (match) {
    case PathMatch::kMatch:
      return "match";
    case PathMatch::kIncompatible:
      return "incompatible";
    // Leaves the switch for the shared return, which also answers for a value outside the
    // enumerators.
    case PathMatch::kUnrelated:
      break;
  }
  return "unrelated";
}

std::string TextLine(const Listed& listed) {
  const platform::HidInterfaceInfo& info = listed.info;
  // Takes true for the input length and false for the output length.
  const auto length = [&listed](bool input) {
    if (!listed.caps) return std::string("?");
    return std::to_string(input ? listed.caps->inputReportByteLength
                                : listed.caps->outputReportByteLength);
  };
  std::string line = platform::PrintableText(info.path) + " vid=" + Hex4(info.vendorId) +
                     " pid=" + Hex4(info.productId) + ' ' + MatchWord(listed.match) +
                     " in=" + length(true) + " out=" + length(false) + ' ' +
                     platform::PrintableText(listed.failure.value_or("opens"));
  if (!info.serial.empty()) line += " serial=" + platform::PrintableText(info.serial);
  return line;
}

// The keys keep the order in which they are set here, because Json is an ordered_json. Unlike the
// text line, the object has a serial even when it is empty.
std::string JsonLine(const Listed& listed) {
  const platform::HidInterfaceInfo& info = listed.info;
  Json object;
  object["path"] = platform::BytesAsUtf8(info.path);
  object["vid"] = Hex4(info.vendorId);
  object["pid"] = Hex4(info.productId);
  object["class"] = MatchWord(listed.match);
  object["in"] = listed.caps ? Json(listed.caps->inputReportByteLength) : Json(nullptr);
  object["out"] = listed.caps ? Json(listed.caps->outputReportByteLength) : Json(nullptr);
  // Holds true or a text, never false, so a reader must test for true itself.
  object["opens"] = listed.failure ? Json(platform::BytesAsUtf8(*listed.failure)) : Json(true);
  object["serial"] = platform::BytesAsUtf8(info.serial);
  return frontends::JsonText(object);
}

}  // namespace

int ListDevices(platform::HidBus& bus, bool json, std::ostream& out, std::ostream& err) {
  int present = 0;
  int opened = 0;
  // a bus that cannot enumerate has no interfaces to show
  const auto interfaces = bus.Enumerate().value_or(std::vector<platform::HidInterfaceInfo>{});
  for (const platform::HidInterfaceInfo& info : interfaces) {
    const platform::OpenResult result = bus.Open(info.path);
    // An empty failure is what marks an interface as opened. caps can be empty even then, so the
    // lengths may be unknown on a line that says "opens".
    const Listed listed{
        info, ClassifyPath(info.path), result.device ? result.device->GetCaps() : std::nullopt,
        result.device ? std::nullopt
                      : std::optional(DescribeOpenFailure(info.path, result, info.serial))};
    out << (json ? JsonLine(listed) : TextLine(listed)) << '\n';
    // Other interfaces are listed but leave both counts alone, so they cannot change the exit
    // status.
    if (listed.match == PathMatch::kMatch) {
      ++present;
      if (result.device) ++opened;
    }
  }
  // Sends the list out before the message below goes to err, so the two keep their order on a
  // shared terminal.
  out.flush();
  if (present == 0) {
    err << "firmlink: no Norvane found" << std::endl;
    return frontends::kExitNoDevice;
  }
  // Several matches win over whether they open: two present with one opened still gives
  // kExitSeveralDevices. Past this line present is 1, so opened is 0 or 1.
  if (present > 1) return frontends::kExitSeveralDevices;
  return opened == 1 ? frontends::kExitOk : frontends::kExitCannotOpen;
}

}  // namespace firmlink::app
