// firmlink-image as a process: the file it writes, the description --info gives of it, and its
// refusals of bad input.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/app/process.h"
#include "tests/support/test_image.h"

namespace firmlink::test {
namespace {

using ::testing::HasSubstr;

const std::string kImageTool = FIRMLINK_IMAGE_BINARY;

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> bytes;
  for (int value : values) bytes.push_back(static_cast<std::uint8_t>(value));
  return bytes;
}

std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& bytes, std::size_t from,
                                std::size_t count) {
  return {bytes.begin() + static_cast<std::ptrdiff_t>(from),
          bytes.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

TEST(ImageTool, WritesEveryPartWhereTheHeaderKeepsItAndDescribesItBack) {
  WorkingFolder folder;
  // two whole blocks: the transfer still sends a third, empty one
  const std::vector<std::uint8_t> payload = RandomBytes(2016, 11);
  WriteBytes("payload.bin", payload);
  const ProcessResult made = RunProcess(
      kImageTool, {"--version", "03.01.07", "--check-a", "0011223344556677", "--check-b",
                   "8899AABBCCDDEEFF", "--check-c", "0102030405060708", "--second-region-offset",
                   "4098", "--payload", "payload.bin", "-o", "out.bin"});
  ASSERT_EQ(made.status, 0) << made.err;

  const std::vector<std::uint8_t> image = ReadBytes("out.bin");
  ASSERT_EQ(image.size(), 64 + payload.size());
  // the offset replaces the last four bytes of check field A, big-endian
  EXPECT_EQ(Slice(image, 0, 8), Bytes({0x00, 0x11, 0x22, 0x33, 0x00, 0x00, 0x10, 0x02}));
  EXPECT_EQ(Slice(image, 8, 8), Bytes({0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff}));
  EXPECT_EQ(Slice(image, 16, 16), std::vector<std::uint8_t>(16, 0));
  EXPECT_EQ(Slice(image, 32, 8), Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(Slice(image, 40, 8), std::vector<std::uint8_t>(8, 0));
  EXPECT_EQ(Slice(image, 48, 8), Bytes({'0', '3', '.', '0', '1', '.', '0', '7'}));
  EXPECT_EQ(Slice(image, 56, 8), std::vector<std::uint8_t>(8, 0));
  EXPECT_EQ(Slice(image, 64, payload.size()), payload);

  const ProcessResult info = RunProcess(kImageTool, {"--info", "out.bin"});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(info.out,
            "version: 03.01.07\n"
            "check field A: 0011223300001002\n"
            "check field B: 8899aabbccddeeff\n"
            "check field C: 0102030405060708\n"
            "second-region offset: 4098\n"
            "payload length: 2016\n"
            "blocks: 3 (2 whole, the last holds 0 bytes)\n");
}

TEST(ImageTool, RandomPayloadFollowsItsSeedAndInfoFlagsWhatAnUpgradeRefuses) {
  WorkingFolder folder;
  const auto make = [](const std::string& version, const std::string& count,
                       const std::string& seed, const std::string& out) {
    return RunProcess(kImageTool,
                      {"--version", version, "--random", count, "--seed", seed, "-o", out});
  };
  ASSERT_EQ(make("02.00.00", "3000", "7", "a.bin").status, 0);
  ASSERT_EQ(make("02.00.00", "3000", "7", "b.bin").status, 0);
  ASSERT_EQ(make("02.00.00", "3000", "8", "c.bin").status, 0);
  EXPECT_EQ(ReadBytes("a.bin"), ReadBytes("b.bin"));
  EXPECT_NE(ReadBytes("a.bin"), ReadBytes("c.bin"));

  ASSERT_EQ(make("AAAAAAAA", "0", "1", "odd.bin").status, 0);
  const ProcessResult info = RunProcess(kImageTool, {"--info", "odd.bin"});
  EXPECT_EQ(info.status, 0);
  EXPECT_THAT(info.out, HasSubstr("version: AAAAAAAA (refused: full stops expected"));
  EXPECT_THAT(info.out, HasSubstr("payload length: 0 (empty: an upgrade refuses it)"));
}

struct BadInput {
  std::vector<std::string> args;
  int status;
  const char* err;
};

TEST(ImageTool, RefusesBadInputNamingWhatIsWrongAndWritesNothing) {
  WorkingFolder folder;
  WriteBytes("short.bin", std::vector<std::uint8_t>(10, 0));
  const BadInput kBad[] = {
      {{"--version", "1.0", "--random", "3", "-o", "x.bin"},
       64,
       "--version: '1.0' is not 8 characters long"},
      {{"--version", "02.00.00", "--check-b", "12", "--random", "3", "-o", "x.bin"},
       64,
       "--check-b: '12' is not 16 hexadecimal digits"},
      {{"--version", "02.00.00", "-o", "x.bin"}, 64, "exactly one of --payload and --random"},
      {{"--version", "02.00.00", "--random", "3"}, 64, "-o is needed"},
      {{"--version", "02.00.00", "--random", "3", "--second-region-offset", "-1", "-o", "x.bin"},
       64,
       "--second-region-offset"},
      {{"--info", "short.bin", "-o", "x.bin"}, 64, "--info takes none"},
      {{"--version", "02.00.00", "--payload", "missing.bin", "-o", "x.bin"},
       1,
       "--payload: cannot open missing.bin"},
      {{"--info", "short.bin"}, 1, "short.bin holds 10 bytes, less than the 64-byte header"},
      {{"--version", "02.00.00", "--random", "3", "-o", "no-folder/x.bin"},
       1,
       "-o: cannot create no-folder/x.bin"},
  };
  for (const BadInput& bad : kBad) {
    SCOPED_TRACE(bad.args.front() + " " + bad.args[1]);
    const ProcessResult run = RunProcess(kImageTool, bad.args);
    EXPECT_EQ(run.status, bad.status);
    EXPECT_THAT(run.err, HasSubstr(bad.err));
    EXPECT_FALSE(std::filesystem::exists("x.bin"));
  }
}

}  // namespace
}  // namespace firmlink::test
