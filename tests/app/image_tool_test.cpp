// firmlink-image as a process: the file it writes, the description --info gives of it, and its
// refusals of bad input.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/app/file_size_limit.h"
#include "tests/app/process.h"
#include "tests/support/test_image.h"

namespace firmlink::test {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

// The path of the built tool is fixed at compile time through a macro. Each test starts it as a
// separate process and judges it by its exit status, its two output streams and the files it
// leaves, with no call into its code.
const std::string kImageTool = FIRMLINK_IMAGE_BINARY;

// Stream buffer iterators take every byte as it is, white space included. A file that cannot be
// opened reads as an empty vector, so the tests first assert the status of the run that made the
// file.
std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before a tool run started next reads it.
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Taking int lets a list mix character literals and numbers; each value keeps its low eight bits.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> bytes;
  for (int value : values) bytes.push_back(static_cast<std::uint8_t>(value));
  return bytes;
}

// The range from + count must lie within bytes, since nothing here checks it; the caller asserts
// the image's size first.
std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& bytes, std::size_t from,
                                std::size_t count) {
  return {bytes.begin() + static_cast<std::ptrdiff_t>(from),
          bytes.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

TEST(ImageTool, WritesEveryPartWhereTheHeaderKeepsItAndDescribesItBack) {
  // The test and the tool both use bare file names, which resolve in this folder.
  WorkingFolder folder;
  // two whole blocks: the transfer still sends a third, empty one
  const std::vector<std::uint8_t> payload = RandomBytes(2016, 11);
  WriteBytes("payload.bin", payload);
  // Each check field gets different bytes, so two fields written in each other's place would fail
  // the comparisons below. 4098 is 0x1002, which lands as 00 00 10 02 over the 44 55 66 77 given
  // for field A.
  const ProcessResult made = RunProcess(
      kImageTool, {"--image-version", "03.01.07", "--check-a", "0011223344556677", "--check-b",
                   "8899AABBCCDDEEFF", "--check-c", "0102030405060708", "--second-region-offset",
                   "4098", "--payload", "payload.bin", "-o", "out.bin"});
  ASSERT_EQ(made.status, 0) << made.err;

  const std::vector<std::uint8_t> image = ReadBytes("out.bin");
  // The header is 64 bytes, so the file must hold 64 + 2016 = 2080. It is an assertion because the
  // slices below would run past the end of a shorter image.
  ASSERT_EQ(image.size(), 64 + payload.size());
  // the offset replaces the last four bytes of check field A, big-endian
  EXPECT_EQ(Slice(image, 0, 8), Bytes({0x00, 0x11, 0x22, 0x33, 0x00, 0x00, 0x10, 0x02}));
  EXPECT_EQ(Slice(image, 8, 8), Bytes({0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff}));
  // Bytes 16 to 31, 40 to 47 and 56 to 63 belong to no option given above, and the tool must leave
  // them zero.
  EXPECT_EQ(Slice(image, 16, 16), std::vector<std::uint8_t>(16, 0));
  EXPECT_EQ(Slice(image, 32, 8), Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(Slice(image, 40, 8), std::vector<std::uint8_t>(8, 0));
  // The version fills its eight bytes as plain characters, with no terminator and no length before
  // it.
  EXPECT_EQ(Slice(image, 48, 8), Bytes({'0', '3', '.', '0', '1', '.', '0', '7'}));
  EXPECT_EQ(Slice(image, 56, 8), std::vector<std::uint8_t>(8, 0));
  EXPECT_EQ(Slice(image, 64, payload.size()), payload);

  const ProcessResult info = RunProcess(kImageTool, {"--info", "out.bin"});
  EXPECT_EQ(info.status, 0) << info.err;
  // The whole text is compared, so an added or reordered line fails too. Field A is described as
  // it is stored, with the offset already in its last four bytes. A block holds 1008 bytes: 2016
  // makes two whole ones, and the third is counted though empty.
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
                      {"--image-version", version, "--random", count, "--seed", seed, "-o", out});
  };
  // The three files share version and length, so the seed alone can make c.bin differ from a.bin.
  ASSERT_EQ(make("02.00.00", "3000", "7", "a.bin").status, 0);
  ASSERT_EQ(make("02.00.00", "3000", "7", "b.bin").status, 0);
  ASSERT_EQ(make("02.00.00", "3000", "8", "c.bin").status, 0);
  EXPECT_EQ(ReadBytes("a.bin"), ReadBytes("b.bin"));
  EXPECT_NE(ReadBytes("a.bin"), ReadBytes("c.bin"));

  // Writing asks for a version of eight characters but not for full stops in it, and accepts an
  // empty payload. What an upgrade would refuse is reported by --info, which still ends with 0.
  ASSERT_EQ(make("AAAAAAAA", "0", "1", "odd.bin").status, 0);
  const ProcessResult info = RunProcess(kImageTool, {"--info", "odd.bin"});
  EXPECT_EQ(info.status, 0);
  EXPECT_THAT(info.out, HasSubstr("version: AAAAAAAA (refused: full stops expected"));
  EXPECT_THAT(info.out, HasSubstr("payload length: 0 (empty: an upgrade refuses it)"));
}

// One refused command line. In the table below, status 64 goes with arguments that are wrong in
// themselves, and 1 with a file that cannot be read or created as asked; err is a part of standard
// error, not all of it.
struct BadInput {
  std::vector<std::string> args;
  int status;
  const char* err;
};

// Quotes around each word keep an empty argument visible in the trace: --info with an empty path
// shows as '--info' ''.
std::string Joined(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) line += (line.empty() ? "'" : " '") + word + "'";
  return line;
}

// Puts a valid version in front, so that a case is refused for its own fault and not for a missing
// version. The list is taken by value and the changed copy returned.
std::vector<std::string> Writing(std::vector<std::string> args) {
  args.insert(args.begin(), {"--image-version", "02.00.00"});
  return args;
}

TEST(ImageTool, RefusesBadInputNamingWhatIsWrongAndWritesNothing) {
  WorkingFolder folder;
  WriteBytes("short.bin", std::vector<std::uint8_t>(10, 0));
  // a FIFO with no writer blocks whoever opens it for reading, and one with no reader whoever
  // opens it for writing; a sparse file is as long as it says without taking the room
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  std::filesystem::create_directory("folder");
  // resize_file needs a file that exists, so an empty one is created and closed first. 5ULL << 30
  // is 5368709120, the length the refusal quotes; a 32-bit int could not hold it.
  std::ofstream("huge.bin").close();
  std::filesystem::resize_file("huge.bin", 5ULL << 30);
  // Several values sit just past a limit: 67108865 is one more than the largest payload allowed,
  // and 4294967296 is 2^32, one more than 32 bits can hold. Where a case gives a usable output
  // name, that name is x.bin, which the loop looks for after each run.
  const BadInput kBad[] = {
      {{"--image-version", "1.0", "--random", "3", "-o", "x.bin"},
       64,
       "--image-version: '1.0' is not 8 characters long"},
      {Writing({"--check-b", "12", "--random", "3", "-o", "x.bin"}), 64,
       "--check-b: '12' is not 16 hexadecimal digits"},
      {Writing({"-o", "x.bin"}), 64, "exactly one of --payload and --random"},
      {Writing({"--random", "3"}), 64, "-o is needed"},
      {Writing({"--random", "3", "--second-region-offset", "-1", "-o", "x.bin"}), 64,
       "--second-region-offset"},
      {Writing({"--random", "3", "--second-region-offset", "4294967296", "-o", "x.bin"}), 64,
       "--second-region-offset"},
      {Writing({"--random", "-1", "-o", "x.bin"}), 64, "--random: Value -1 not in range"},
      {Writing({"--random", "1000000000000000", "-o", "x.bin"}), 64,
       "--random: Value 1000000000000000 not in range 0 to 67108864"},
      {Writing({"--random", "67108865", "-o", "x.bin"}), 64, "--random: Value 67108865"},
      {Writing({"--random", "3", "--seed", "-1", "-o", "x.bin"}), 64, "--seed"},
      {Writing({"--random", "3", "--seed", "4294967296", "-o", "x.bin"}), 64, "--seed"},
      {{"--info", "short.bin", "-o", "x.bin"}, 64, "--info takes none"},
      {Writing({"--payload", "missing.bin", "-o", "x.bin"}), 1,
       "--payload: cannot open missing.bin: No such file"},
      {Writing({"--payload", "folder", "-o", "x.bin"}), 1,
       "--payload: cannot open folder: a folder, not a regular file"},
      {Writing({"--payload", "fifo", "-o", "x.bin"}), 1,
       "--payload: cannot open fifo: a FIFO, not a regular file"},
      {Writing({"--payload", "/dev/zero", "-o", "x.bin"}), 1,
       "--payload: cannot open /dev/zero: a character device, not a regular file"},
      {Writing({"--payload", "huge.bin", "-o", "x.bin"}), 1,
       "--payload: huge.bin holds 5368709120 bytes, more than the 67108864 bytes allowed"},
      {{"--info", "short.bin"}, 1, "short.bin holds 10 bytes, less than the 64-byte header"},
      {{"--info", ""}, 1, "--info: cannot open : No such file"},
      {{"--info", "folder"}, 1, "--info: cannot open folder: a folder, not a regular file"},
      {{"--info", "fifo"}, 1, "--info: cannot open fifo: a FIFO, not a regular file"},
      {{"--info", "/dev/zero"}, 1, "--info: cannot open /dev/zero: a character device"},
      // regular files by their mode, whose length tells nothing of what a read gives
      {{"--info", "/sys/devices/system/cpu/online"},
       1,
       "--info: cannot open /sys/devices/system/cpu/online: a file of the kernel's sysfs, made as "
       "it is read, not a stored file"},
      {Writing({"--payload", "/proc/self/status", "-o", "x.bin"}), 1,
       "--payload: cannot open /proc/self/status: a file of the kernel's proc"},
      {Writing({"--random", "3", "-o", "no-folder/x.bin"}), 1,
       "-o: cannot create no-folder/x.bin: No such file"},
      {Writing({"--random", "3", "-o", "folder"}), 1,
       "-o: cannot create folder: a folder, not a regular file"},
      {Writing({"--random", "3", "-o", "fifo"}), 1,
       "-o: cannot create fifo: a FIFO, not a regular file"},
      {Writing({"--random", "3", "-o", "/dev/full"}), 1,
       "-o: cannot create /dev/full: a character device, not a regular file"},
  };
  for (const BadInput& bad : kBad) {
    SCOPED_TRACE(Joined(bad.args));
    const ProcessResult run = RunProcess(kImageTool, bad.args);
    EXPECT_EQ(run.status, bad.status);
    EXPECT_THAT(run.err, HasSubstr(bad.err));
    // The cases share one folder, so an x.bin left by one case would also fail those after it.
    EXPECT_FALSE(std::filesystem::exists("x.bin"));
  }
}

// Every byte of text is printable ASCII or a line end: the runs below give no other byte but the
// control bytes, which must come out escaped.
bool PrintableAscii(const std::string& text) {
  // The cast makes the test the same whether char is signed or not: 0x9B becomes 155 and is
  // rejected by the upper bound, as is DEL, 0x7F. A tab or carriage return fails too, while empty
  // text passes, which suits a stream the run leaves unused.
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '\n' || (byte >= 0x20 && byte < 0x7F);
  });
}

// One run that quotes a control byte, with the status it must end with; some of these runs
// succeed, so the escaping is checked on results as well as on errors.
struct Quoting {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* shown;  // in standard output or standard error
};

// A path or a version may hold bytes that a terminal takes as commands: every line that quotes
// one shows them as \xNN.
TEST(ImageTool, ControlBytesInAPathOrAVersionArePrintedEscaped) {
  WorkingFolder folder;
  WriteBytes("short\a.bin", std::vector<std::uint8_t>(10, 0));
  // The order matters: the last case describes the c1.bin that the case before it wrote. Version
  // length counts bytes, so C2 9B plus six characters makes eight, yet that pair is shown as the
  // single \x9b. Its first full stop then comes one byte late, hence "refused", while ESC plus
  // seven characters keeps the stops in place. Those literals are split because a hex escape would
  // otherwise swallow the digit 2 after it.
  const Quoting kQuoting[] = {
      {"ESC in --info",
       {"--info", "\x1b[2Jmissing.bin"},
       1,
       "firmlink-image: --info: cannot open \\x1b[2Jmissing.bin: No such file"},
      {"BEL in --info",
       {"--info", "short\a.bin"},
       1,
       "firmlink-image: --info: short\\x07.bin holds 10 bytes"},
      {"DEL in --image-version",
       {"--image-version", "1.0\x7f", "--random", "3", "-o", "x.bin"},
       64,
       "firmlink-image: --image-version: '1.0\\x7f' is not 8 characters long"},
      {"C1 in -o", Writing({"--random", "3", "-o", "\x9bmissing/x.bin"}), 1,
       "firmlink-image: -o: cannot create \\x9bmissing/x.bin: No such file"},
      {"C1 in an argument", Writing({"--random", "3", "-o", "x.bin", "\xc2\x9b"}), 64,
       "firmlink-image: The following argument was not expected: \\x9b"},
      {"BEL in -o written",
       {"--image-version", "02.00.00", "--random", "3", "-o", "out\a.bin"},
       0,
       "wrote out\\x07.bin (67 bytes)\n"},
      {"ESC in the version written",
       {"--image-version",
        "\x1b"
        "2.00.00",
        "--random", "3", "-o", "e.bin"},
       0,
       "version: \\x1b2.00.00\n"},
      {"C1 in the version written",
       {"--image-version",
        "\xc2\x9b"
        "2.00.0",
        "--random", "3", "-o", "c1.bin"},
       0,
       "version: \\x9b2.00.0 (refused"},
      {"C1 in the version described", {"--info", "c1.bin"}, 0, "version: \\x9b2.00.0 (refused"},
  };
  for (const Quoting& run : kQuoting) {
    SCOPED_TRACE(run.name);
    const ProcessResult result = RunProcess(kImageTool, run.args);
    EXPECT_EQ(result.status, run.status) << result.err;
    // The streams are joined because a refusal goes to standard error and a description to
    // standard output; the checks below still take each stream by itself.
    EXPECT_THAT(result.out + result.err, HasSubstr(run.shown));
    EXPECT_TRUE(PrintableAscii(result.out)) << result.out;
    EXPECT_TRUE(PrintableAscii(result.err)) << result.err;
  }
}

// A set makes the comparison independent of the order in which the folder is listed. A symbolic
// link counts under its own name, and a leftover temporary file would show up as an extra one.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The file is 64 bytes longer than count; equal count and seed give equal files, which lets a test
// use one output as the reference for another.
ProcessResult WriteRandom(const std::string& count, const std::string& seed,
                          const std::string& out) {
  return RunProcess(kImageTool,
                    {"--image-version", "02.00.00", "--random", count, "--seed", seed, "-o", out});
}

TEST(ImageTool, AFailedWriteLeavesEveryNameOfTheOldFileAsItWasAndNoPartOfTheNewOne) {
  WorkingFolder folder;
  ASSERT_EQ(WriteRandom("3000", "1", "out.bin").status, 0);
  const std::vector<std::uint8_t> old = ReadBytes("out.bin");
  // A hard link shares the old file's contents, so a tool that wrote into the file in place would
  // change other.bin as well.
  fs::create_hard_link("out.bin", "other.bin");
  fs::create_symlink("out.bin", "link.bin");
  // Taken after both links are made and without new.bin, so for that name the failed run must
  // leave nothing at all.
  const std::set<std::string> before = Names(folder.Path());
  // OUT as the old file's first name, as a symbolic link to it, and as a name not there yet
  for (const std::string out : {"out.bin", "link.bin", "new.bin"}) {
    SCOPED_TRACE(out);
    ProcessResult run;
    {
      // The image needs 100064 bytes against a limit of 65536, so the write fails part way. The
      // inner block ends the limit's lifetime before the checks below run.
      const FileSizeLimit limit(64 * 1024);
      run = WriteRandom("100000", "2", out);
    }
    EXPECT_EQ(run.status, 1);
    // Equality, not a substring: this is the only line on standard error, and it names OUT as
    // typed, even where that is a symbolic link.
    EXPECT_EQ(run.err, "firmlink-image: -o: cannot write " + out + ": File too large\n");
    EXPECT_EQ(Names(folder.Path()), before);
    EXPECT_TRUE(fs::is_symlink("link.bin"));
    EXPECT_EQ(ReadBytes("out.bin"), old);
    EXPECT_EQ(ReadBytes("other.bin"), old);
  }
}

// A new file takes OUT's name: any other name the old file had, a hard link or the file a
// symbolic link at OUT led to, keeps the old image.
TEST(ImageTool, WritingReplacesTheNameOutAsANewFileWould) {
  WorkingFolder folder;
  ASSERT_EQ(WriteRandom("3000", "1", "out.bin").status, 0);
  const std::vector<std::uint8_t> old = ReadBytes("out.bin");
  fs::create_hard_link("out.bin", "other.bin");
  // A separate copy, not another link to out.bin, so that what happens to the link's target is
  // seen apart from what happens to out.bin.
  fs::copy_file("out.bin", "target.bin");
  fs::create_symlink("target.bin", "link.bin");
  // The three runs differ in the output name alone. fresh.bin had no earlier file, so it shows
  // what the other two must have become.
  ASSERT_EQ(WriteRandom("2000", "2", "out.bin").status, 0);
  ASSERT_EQ(WriteRandom("2000", "2", "link.bin").status, 0);
  ASSERT_EQ(WriteRandom("2000", "2", "fresh.bin").status, 0);

  const std::vector<std::uint8_t> fresh = ReadBytes("fresh.bin");
  ASSERT_EQ(fresh.size(), 2064U);
  EXPECT_EQ(ReadBytes("out.bin"), fresh);
  EXPECT_EQ(ReadBytes("other.bin"), old);
  EXPECT_FALSE(fs::is_symlink("link.bin"));
  EXPECT_EQ(ReadBytes("link.bin"), fresh);
  EXPECT_EQ(ReadBytes("target.bin"), old);
  // The exact set of names also proves that no temporary file stays behind after a successful
  // write.
  EXPECT_EQ(Names(folder.Path()),
            (std::set<std::string>{"out.bin", "other.bin", "target.bin", "link.bin", "fresh.bin"}));
  // umask can be read only by setting it, so the second call puts the old value straight back.
  const mode_t umaskNow = umask(0);
  umask(umaskNow);
  for (const char* name : {"out.bin", "link.bin", "fresh.bin"}) {
    struct stat info {};
    ASSERT_EQ(stat(name, &info), 0);
    // The mode must be what an ordinary newly created file gets: with a umask of 022, 0666 becomes
    // 0644. A temporary file made by mkstemp starts as 0600 and would fail here if it were renamed
    // without a change of mode.
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~umaskNow) << name;
  }
}

TEST(ImageTool, InfoReadsTheHeaderAndTakesThePayloadLengthFromTheFileLength) {
  WorkingFolder folder;
  // A payload of zero bytes leaves just the 64-byte header, which the resize below keeps at the
  // front of the enlarged file.
  ASSERT_EQ(
      RunProcess(kImageTool, {"--image-version", "02.00.00", "--random", "0", "-o", "huge.bin"})
          .status,
      0);
  // 5 GiB that take no room: reading them all would take that much memory
  std::filesystem::resize_file("huge.bin", 5ULL << 30);
  const ProcessResult info = RunProcess(kImageTool, {"--info", "huge.bin"});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_THAT(info.out, HasSubstr("version: 02.00.00\n"));
  // 5368709120 - 64 = 5368709056 bytes of payload. At 1008 bytes a block that is 5326100 whole
  // blocks, 5368708800 bytes, and 256 bytes in one more. These figures do not fit in 32 bits, so a
  // narrower length would show here.
  EXPECT_THAT(info.out,
              HasSubstr("payload length: 5368709056 (above 1024000: an upgrade refuses it)\n"
                        "blocks: 5326101 (5326100 whole, the last holds 256 bytes)\n"));
}

}  // namespace
}  // namespace firmlink::test
