#include "tests/app/firmlink_run.h"

#include <openssl/evp.h>

#include <array>
#include <fstream>
#include <iterator>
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
    if (!line.empty() && line.front() == '{') answers.push_back(nlohmann::json::parse(line));
  }
  return answers;
}

std::string Sha256Hex(const std::vector<std::uint8_t>& bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  std::ostringstream hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex << "0123456789abcdef"[digest[i] >> 4] << "0123456789abcdef"[digest[i] & 15];
  }
  return hex.str();
}

void FirmlinkRun::WriteImage(int payloadBytes) {
  const ProcessResult made =
      RunProcess(kImageTool, {"--version", "02.00.00", "--random", std::to_string(payloadBytes),
                              "--seed", "5", "-o", "demo.bin"});
  ASSERT_EQ(made.status, 0) << made.err;
}

std::vector<std::uint8_t> FirmlinkRun::Payload() {
  const std::vector<std::uint8_t> image = ReadBytes("demo.bin");
  if (image.size() < 64) return {};
  return {image.begin() + 64, image.end()};
}

ProcessResult FirmlinkRun::RunScript(const std::string& script, std::vector<std::string> args) {
  std::ofstream("script.txt", std::ios::binary) << script;
  args.insert(args.begin(), {"--script", "script.txt"});
  return RunProcess(kFirmlink, args);
}

}  // namespace firmlink::test
