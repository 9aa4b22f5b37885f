// Reading a report log back, strictly: a recording is outside input, so every line is checked and
// a bad one is named rather than guessed at.
#include "sim/recording.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "sim/norvane.h"

namespace firmlink::sim {

namespace {

[[noreturn]] void Fail(std::size_t line, const std::string& what) {
  throw std::invalid_argument("line " + std::to_string(line) + ": " + what);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Recording Recording::Parse(std::string_view text) {
  Recording recording;
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;

    std::size_t at = 0;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
    if (at == 0 || line.size() < at + 2 || line[at] != ' ') {
      Fail(number, "expected the milliseconds, a blank and >, < or #");
    }
    const char direction = line[at + 1];
    const std::string_view rest = line.substr(at + 2);
    if (direction == '#' && (rest.empty() || rest.front() == ' ')) continue;
    if ((direction != '>' && direction != '<') || rest.empty()) {
      Fail(number, "expected > or < and the report's bytes, or # and a note");
    }

    const bool hostToDevice = direction == '>';
    if (!hostToDevice && recording.reports_.empty()) {
      Fail(number, "a device report before the first host report");
    }
    const std::size_t offset = recording.bytes_.size();
    for (std::size_t byte = 0; byte * 3 < rest.size(); ++byte) {
      const std::string_view item = rest.substr(byte * 3, 3);
      const int high = item.size() == 3 ? HexDigit(item[1]) : -1;
      const int low = item.size() == 3 ? HexDigit(item[2]) : -1;
      if (item[0] != ' ' || high < 0 || low < 0) {
        recording.bytes_.resize(offset);
        Fail(number, "byte " + std::to_string(byte + 1) + " is not a blank and two hex digits");
      }
      recording.bytes_.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    const std::size_t length = recording.bytes_.size() - offset;
    const std::size_t most = hostToDevice ? kOutputReportBytes : kInputReportBytes;
    if (length > most) {
      Fail(number, std::string(hostToDevice ? "a host" : "a device") + " report of " +
                       std::to_string(length) + " bytes; the simulated Norvane's reports hold " +
                       std::to_string(most));
    }
    recording.reports_.push_back({hostToDevice, number, offset, length});
  }
  return recording;
}

Recording Recording::Read(const std::string& path) {
  // a FIFO or a device would block or never end; only a file has a length to check first
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error) throw std::invalid_argument(error.message());
  if (status.type() != std::filesystem::file_type::regular) {
    throw std::invalid_argument("not a regular file");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::invalid_argument(std::strerror(errno));
  // read in pieces up to one past the limit: a file may grow after the check
  std::string text;
  char piece[64 * 1024];
  while (text.size() <= kRecordingMaxBytes && in.read(piece, sizeof piece).gcount() > 0) {
    text.append(piece, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) throw std::invalid_argument("cannot be read");
  if (text.size() > kRecordingMaxBytes) {
    throw std::invalid_argument("larger than " + std::to_string(kRecordingMaxBytes) + " bytes");
  }
  return Parse(text);
}

}  // namespace firmlink::sim
