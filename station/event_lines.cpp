// Text and JSON lines of the station's events.
#include "station/event_lines.h"

#include <nlohmann/json.hpp>

#include "link/link_texts.h"
#include "platform/text_encoding.h"

namespace firmlink::station {
namespace {

using Json = nlohmann::ordered_json;
using Kind = StationEvent::Kind;

// Turns one station event, or the pinned image, into a single line of JSON or plain text.
// EventLine picks the form; JsonLine and TextLine then hand a summary to its own function first,
// because a summary has no port or serial to show. Port, serial, version and failure texts pass
// through BytesAsUtf8 on the JSON side and PrintableText on the text side.
const char* EventName(Kind kind) {
  switch (kind) {
    case Kind::kArrived:
      return "device-arrived";
    case Kind::kWaiting:
      return "device-waiting";
    case Kind::kSkipped:
      return "device-skipped";
    case Kind::kProgress:
      return "device-progress";
    case Kind::kOutcome:
      return "device-outcome";
    case Kind::kLeft:
      return "device-left";
    case Kind::kPortAlarm:
      return "port-alarm";
    case Kind::kSummary:
      // Falls to the return below. With no default here, a compiler can warn when a new kind has
      // no name.
      break;
  }
  return "summary";
}

Json SummaryObject(const StationEvent& event) {
  // Made an array explicitly, so that a station without failures prints [] and not null.
  Json failed = Json::array();
  for (const FailedDevice& device : event.failed) {
    failed.push_back({{"port", platform::BytesAsUtf8(device.port)},
                      {"serial", platform::BytesAsUtf8(device.serial)},
                      {"reason", platform::BytesAsUtf8(device.reason)}});
  }
  // ordered_json keeps the keys in the order written here.
  return {{"event", "summary"},
          {"succeeded", event.succeeded},
          {"failed", failed},
          {"skipped", event.skipped},
          {"exit", event.exit}};
}

std::string JsonLine(const StationEvent& event) {
  if (event.kind == Kind::kSummary) return SummaryObject(event).dump();
  // dump() throws on a string that is not valid UTF-8, hence the conversion of port and serial.
  Json line = {{"event", EventName(event.kind)},
               {"port", platform::BytesAsUtf8(event.port)},
               {"serial", platform::BytesAsUtf8(event.serial)}};
  // Adds what is particular to a kind; arrivals and departures carry just the three keys above.
  switch (event.kind) {
    case Kind::kWaiting:
      line["message"] = texts::kNotInUpgradeMode;
      break;
    case Kind::kSkipped:
    case Kind::kPortAlarm:
      line["reason"] = event.result;
      break;
    case Kind::kProgress:
      line["percent"] = event.percent;
      break;
    case Kind::kOutcome:
      line["result"] = event.result;
      // The outcome is nested as an object, not as a quoted string. With exceptions turned off,
      // text that does not parse gives a discarded value, which the next line replaces with null
      // so that the whole line stays valid JSON.
      line["outcome"] = Json::parse(event.outcomeJson, nullptr, false);
      if (line["outcome"].is_discarded()) line["outcome"] = nullptr;
      break;
    default:
      break;
  }
  return line.dump();
}

std::string SummaryText(const StationEvent& event) {
  std::string text = "summary: " + std::to_string(event.succeeded) + " succeeded, " +
                     std::to_string(event.failed.size()) + " failed, " +
                     std::to_string(event.skipped) + " already flashed";
  for (const FailedDevice& device : event.failed) {
    text += "; failed: port " + platform::PrintableText(device.port) + " serial " +
            platform::PrintableText(device.serial) + ": " + platform::PrintableText(device.reason);
  }
  return text;
}

std::string TextLine(const StationEvent& event) {
  if (event.kind == Kind::kSummary) return SummaryText(event);
  std::string text = "port " + platform::PrintableText(event.port) + ": ";
  // A device without a serial gives "port 3: arrived" instead of an empty part between two colons.
  if (!event.serial.empty()) text += platform::PrintableText(event.serial) + ": ";
  switch (event.kind) {
    case Kind::kArrived:
      return text + "arrived";
    case Kind::kWaiting:
      return text + "waiting for the upgrade mode. " + std::string(texts::kNotInUpgradeMode);
    case Kind::kSkipped:
      return text + "skipped: " + event.result;
    case Kind::kProgress:
      return text + std::to_string(event.percent) + " %";
    case Kind::kOutcome:
      text += platform::PrintableText(event.fromVersion) + " -> " +
              platform::PrintableText(event.toVersion) + ": ";
      if (event.result == "success") return text + "OK";
      // Covers each result but success, so a refused or cancelled run also reads FAILED, with the
      // result word after it.
      return text + "FAILED: " + event.result + ": " + platform::PrintableText(event.reason);
    case Kind::kLeft:
      return text + "left";
    case Kind::kPortAlarm:
      return text + "CHECK PORT (three failures in a row)";
    case Kind::kSummary:
      break;
  }
  return text;
}

}  // namespace

std::string EventLine(const StationEvent& event, bool json) {
  return json ? JsonLine(event) : TextLine(event);
}

std::string ImageLine(const PinnedImage& image, bool json) {
  if (json) {
    return Json{{"event", "image"},
                {"version", platform::BytesAsUtf8(image.version)},
                {"payload_bytes", image.payloadLength},
                {"sha256", image.sha256}}
        .dump();
  }
  return "image: version " + platform::PrintableText(image.version) + ", " +
         std::to_string(image.payloadLength) + " bytes of payload, SHA-256 " + image.sha256;
}

}  // namespace firmlink::station
