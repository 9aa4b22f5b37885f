// The durable append file: a header once, whole lines, and nothing torn when a write fails.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/posix/durable_append.h"
#include "tests/support/temp_folder.h"

namespace firmlink::platform {
namespace {

// Lines are appended to real files in a temporary folder, which are read back in binary so that
// line ends are compared byte for byte. Open gives either a DurableAppend or a Refusal, and Append
// gives a Refusal only when it fails, so the tests check which one they hold before using it.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(DurableAppend, WritesTheHeaderOnlyIntoAnEmptyFileAndAppendsAfterWhatItHolds) {
  const test::TempFolder folder;
  const std::string path = (folder.Path() / "line.csv").string();
  // Each round opens the file anew, so the second finds it already filled and must not repeat the
  // header.
  for (const char* line : {"a\r\n", "b\r\n"}) {
    auto opened = DurableAppend::Open(path, "head\r\n");
    ASSERT_TRUE(std::holds_alternative<DurableAppend>(opened)) << std::get<Refusal>(opened).reason;
    EXPECT_FALSE(std::get<DurableAppend>(opened).Append(line));
  }
  EXPECT_EQ(Contents(path), "head\r\na\r\nb\r\n");
}

TEST(DurableAppend, RefusesWhatIsNoRegularFile) {
  const test::TempFolder folder;
  const std::string fifo = (folder.Path() / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A blocking, write-only open of a FIFO without a reader would wait, so the refusal has to come
  // without one.
  for (const std::string& path : {fifo, folder.Path().string()}) {
    const auto opened = DurableAppend::Open(path, "head\n");
    ASSERT_TRUE(std::holds_alternative<Refusal>(opened)) << path;
    EXPECT_FALSE(std::get<Refusal>(opened).reason.empty());
  }
}

TEST(DurableAppend, ALineThatCannotBeWrittenWholeIsCutOffAgain) {
  const test::TempFolder folder;
  const std::string path = (folder.Path() / "line.csv").string();
  auto opened = DurableAppend::Open(path, "head\n");
  ASSERT_TRUE(std::holds_alternative<DurableAppend>(opened));
  DurableAppend& file = std::get<DurableAppend>(opened);
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = before;
  // The header takes 5 of the 8 bytes, which leaves room for 3 of the line's 12. With SIGXFSZ at
  // its default, going past the limit would end the process.
  limited.rlim_cur = 8;  // the header and part of the line
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const std::optional<Refusal> refused = file.Append("a long line\n");
  // The limit holds for the whole process, so it is lifted before the assertions, which may leave
  // the test early.
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, handler);
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->reason, "cannot write: the line was cut short");
  EXPECT_EQ(Contents(path), "head\n");
  EXPECT_FALSE(file.Append("next\n"));
  EXPECT_EQ(Contents(path), "head\nnext\n");
}

}  // namespace
}  // namespace firmlink::platform
