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

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(DurableAppend, WritesTheHeaderOnlyIntoAnEmptyFileAndAppendsAfterWhatItHolds) {
  const test::TempFolder folder;
  const std::string path = (folder.Path() / "line.csv").string();
  std::string why;
  for (const char* line : {"a\r\n", "b\r\n"}) {
    auto file = DurableAppend::Open(path, "head\r\n", &why);
    ASSERT_TRUE(file) << why;
    ASSERT_TRUE(file->Append(line, &why)) << why;
  }
  EXPECT_EQ(Contents(path), "head\r\na\r\nb\r\n");
}

TEST(DurableAppend, RefusesWhatIsNoRegularFile) {
  const test::TempFolder folder;
  const std::string fifo = (folder.Path() / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string why;
  for (const std::string& path : {fifo, folder.Path().string()}) {
    EXPECT_FALSE(DurableAppend::Open(path, "head\n", &why)) << path;
    EXPECT_FALSE(why.empty());
  }
}

TEST(DurableAppend, ALineThatCannotBeWrittenWholeIsCutOffAgain) {
  const test::TempFolder folder;
  const std::string path = (folder.Path() / "line.csv").string();
  std::string why;
  auto file = DurableAppend::Open(path, "head\n", &why);
  ASSERT_TRUE(file) << why;
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = before;
  limited.rlim_cur = 8;  // the header and part of the line
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const bool written = file->Append("a long line\n", &why);
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, handler);
  EXPECT_FALSE(written);
  EXPECT_EQ(Contents(path), "head\n");
  ASSERT_TRUE(file->Append("next\n", &why)) << why;
  EXPECT_EQ(Contents(path), "head\nnext\n");
}

}  // namespace
}  // namespace firmlink::platform
