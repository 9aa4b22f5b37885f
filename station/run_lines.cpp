// Reading a run's JSON Lines with nlohmann::json.
#include "station/run_lines.h"

#include <nlohmann/json.hpp>

namespace firmlink::station {
namespace {

// Picks the progress and the outcome out of one line of a run's output without throwing on
// unexpected input. Text gives an empty string for a key that is absent or not a string, and
// ReadRunLine checks the numbers' types itself.
std::string Text(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

RunLine ReadRunLine(const std::string& line) {
  RunLine read;
  // With exceptions off, a broken line parses to a discarded value, which is not an object.
  const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
  if (!object.is_object()) return read;
  const std::string event = Text(object, "event");
  // contains comes first because [] on a const object must not be given a missing key.
  if (event == "progress" && object.contains("percent") && object["percent"].is_number_integer()) {
    read.percent = object["percent"].get<int>();
  } else if (event == "outcome") {
    RunEnd end;
    end.result = Text(object, "result");
    if (object.contains("exit") && object["exit"].is_number_integer()) {
      end.exit = object["exit"].get<int>();
    }
    end.serial = Text(object, "serial");
    end.deviceVersion = Text(object, "device_version");
    end.imageVersion = Text(object, "image_version");
    end.message = Text(object, "message");
    if (object.contains("seconds") && object["seconds"].is_number()) {
      end.seconds = object["seconds"].get<double>();
    }
    end.outcomeJson = line;
    read.outcome = end;
  }
  return read;
}

}  // namespace firmlink::station
