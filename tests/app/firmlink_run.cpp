/*
 * Runs the firmlink and image programs for the process tests and turns what they print and write
 * into values a test can compare. The JSON readers and the report log reader split text through
 * Lines, while files come in whole through ReadBytes. The fixture's methods use names relative to
 * the working folder, so WriteImage has to run before Payload can find an image.
 */
#include "tests/app/firmlink_run.h"

#include <openssl/evp.h>

#include <array>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

namespace firmlink::test {

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<nlohmann::json> JsonLines(const std::string& out) {
  std::vector<nlohmann::json> answers;
  for (const std::string& line : Lines(out)) {
    // A line that starts with a brace but is not JSON makes parse throw, which fails the test.
    if (!line.empty() && line.front() == '{') answers.push_back(nlohmann::json::parse(line));
  }
  return answers;
}

std::vector<nlohmann::json> AllJsonLines(const std::string& out) {
  std::vector<nlohmann::json> objects;
  for (const std::string& line : Lines(out)) {
    EXPECT_TRUE(nlohmann::json::accept(line)) << line;
    // EXPECT_TRUE only records the failure, so a bad line has to be kept from parse here.
    if (nlohmann::json::accept(line)) objects.push_back(nlohmann::json::parse(line));
  }
  return objects;
}

std::vector<std::string> Keys(const nlohmann::json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

std::vector<LogLine> ReadReportLog(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  std::vector<LogLine> lines;
  const std::regex logLine("([0-9]+) ([<>]) ((?:[0-9a-f]{2} )*[0-9a-f]{2})");
  const std::regex noteLine("[0-9]+ # .*");
  for (const std::string& text : Lines(std::string(bytes.begin(), bytes.end()))) {
    std::smatch parts;
    if (std::regex_match(text, noteLine)) continue;
    if (!std::regex_match(text, parts, logLine)) {
      ADD_FAILURE() << "not a report line: " << text.substr(0, 80);
      continue;
    }
    lines.push_back({std::stoll(parts[1]), parts[2].str()[0], parts[3]});
  }
  return lines;
}

std::string Sha256Hex(const std::vector<std::uint8_t>& bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  // SHA-256 sets length to 32, so only that much of the larger buffer is printed.
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  std::ostringstream hex;
  for (unsigned int i = 0; i < length; ++i) {
    // The high half comes first: 0xa7 gives index 10, 'a', then 7, '7'.
    hex << "0123456789abcdef"[digest[i] >> 4] << "0123456789abcdef"[digest[i] & 15];
  }
  return hex.str();
}

void FirmlinkRun::WriteImage(int payloadBytes) {
  const ProcessResult made =
      RunProcess(kImageTool, {"--image-version", "02.00.00", "--random",
                              std::to_string(payloadBytes), "--seed", "5", "-o", "demo.bin"});
  ASSERT_EQ(made.status, 0) << made.err;
}

std::vector<std::uint8_t> FirmlinkRun::Payload() {
  const std::vector<std::uint8_t> image = ReadBytes("demo.bin");
  // Without this check a file shorter than 64 bytes would put the first iterator past the end.
  if (image.size() < 64) return {};
  return {image.begin() + 64, image.end()};
}

ProcessResult FirmlinkRun::RunScript(const std::string& script, std::vector<std::string> args) {
  // The temporary stream closes at the end of this statement, so the script is on disk before the
  // program starts.
  std::ofstream("script.txt", std::ios::binary) << script;
  args.insert(args.begin(), {"--script", "script.txt"});
  return RunProcess(kFirmlink, args);
}

}  // namespace firmlink::test
