// Reading a report log back, strictly: a recording is outside input, so every line is checked and
// a bad one is named rather than guessed at.
#include "sim/recording.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "platform/file_system.h"
#include "platform/run_output_file.h"
#include "sim/norvane.h"

namespace firmlink::sim {

namespace {

// positions in a recording are kept in 32 bits
static_assert(kRecordingMaxBytes <= std::numeric_limits<std::uint32_t>::max());

[[noreturn]] void Fail(std::size_t line, const std::string& what) {
  throw std::invalid_argument("line " + std::to_string(line) + ": " + what);
}

[[noreturn]] void TooLarge() {
  throw std::invalid_argument("larger than " + std::to_string(kRecordingMaxBytes) + " bytes");
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Checks every line of text and calls onReport with the position of each report's direction.
template <typename OnReport>
void Scan(std::string_view text, OnReport onReport) {
  bool reportSeen = false;
  std::size_t number = 0;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = std::min(text.find('\n', from), text.size());
    const std::size_t lineStart = from;
    std::string_view line = text.substr(from, end - from);
    from = end + 1;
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
    if (!hostToDevice && !reportSeen) Fail(number, "a device report before the first host report");
    std::size_t length = 0;
    for (; length * 3 < rest.size(); ++length) {
      const std::string_view item = rest.substr(length * 3, 3);
      if (item.size() != 3 || item[0] != ' ' || HexDigit(item[1]) < 0 || HexDigit(item[2]) < 0) {
        Fail(number, "byte " + std::to_string(length + 1) + " is not a blank and two hex digits");
      }
    }
    const std::size_t most = hostToDevice ? kOutputReportBytes : kInputReportBytes;
    if (length > most) {
      Fail(number, std::string(hostToDevice ? "a host" : "a device") + " report of " +
                       std::to_string(length) + " bytes; the simulated Norvane's reports hold " +
                       std::to_string(most));
    }
    reportSeen = true;
    onReport(lineStart + at + 1);
  }
}

}  // namespace

Recording Recording::Parse(std::string text) {
  if (text.size() > kRecordingMaxBytes) TooLarge();
  // counted first, so that the positions take no room beyond what they need
  std::size_t count = 0;
  Scan(text, [&count](std::size_t) { ++count; });
  // a device that answers nothing is no run to replay: most likely the wrong file
  if (count == 0) throw std::invalid_argument("holds no report");
  Recording recording;
  recording.starts_.reserve(count);
  Scan(text, [&recording](std::size_t at) {
    recording.starts_.push_back(static_cast<std::uint32_t>(at));
  });
  recording.text_ = std::move(text);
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
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  const std::unique_ptr<std::FILE, Closer> in(std::fopen(path.c_str(), "rb"));
  if (!in) throw std::invalid_argument(std::strerror(errno));
  // the run's own log would be read while it is written, its lines taken for the device's
  if (platform::IsRunOutput(in.get())) throw std::invalid_argument("it is the report log");
  const std::optional<std::uint64_t> size = platform::FileSizeOf(in.get());
  if (size && *size > kRecordingMaxBytes) TooLarge();
  // room for the whole file at once, as growing by doubling would take up to twice its size; read
  // in pieces up to one past the limit, as a file may grow after the check
  std::string text;
  if (size) text.reserve(static_cast<std::size_t>(*size));
  char piece[64 * 1024];
  std::size_t got = 0;
  while (text.size() <= kRecordingMaxBytes &&
         (got = std::fread(piece, 1, sizeof piece, in.get())) > 0) {
    text.append(piece, got);
  }
  if (std::ferror(in.get()) != 0) throw std::invalid_argument("cannot be read");
  return Parse(std::move(text));
}

std::vector<std::uint8_t> Recording::Bytes(std::size_t report) const {
  std::vector<std::uint8_t> bytes;
  // Parse checked the line: a blank and two hex digits for each byte, up to the line's end
  for (std::size_t at = starts_[report] + 1; at + 2 < text_.size() && text_[at] == ' '; at += 3) {
    bytes.push_back(
        static_cast<std::uint8_t>(HexDigit(text_[at + 1]) << 4 | HexDigit(text_[at + 2])));
  }
  return bytes;
}

std::size_t Recording::Line(std::size_t report) const {
  const auto before = text_.begin() + static_cast<std::ptrdiff_t>(starts_[report]);
  return 1 + static_cast<std::size_t>(std::count(text_.begin(), before, '\n'));
}

}  // namespace firmlink::sim
