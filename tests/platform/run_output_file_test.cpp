// The files a run writes, told by the file opened and not by its name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/run_output_file.h"
#include "tests/support/temp_folder.h"

namespace firmlink::platform {
namespace {

namespace fs = std::filesystem;

struct Closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Whether the file path opens on is a run's output.
bool OpensAsOutput(const fs::path& path) {
  const std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "rb"));
  EXPECT_NE(file, nullptr) << path;
  return file != nullptr && IsRunOutput(file.get());
}

// Every name of the written file is refused and its writer told once, on the first; another file
// is not, and none is once the registration has gone.
TEST(RunOutputFile, EveryNameOfTheFileIsAnOutputWhileItIsRegistered) {
  test::TempFolder folder;
  const fs::path log = folder.Path() / "run.log";
  const fs::path other = folder.Path() / "other.bin";
  test::WriteBytes(other, {});
  fs::create_directory(folder.Path() / "sub");
  const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  fs::create_symlink(log, folder.Path() / "link.bin");
  fs::create_hard_link(log, folder.Path() / "sub" / "hard.bin");

  int told = 0;
  std::optional<RunOutputFile> output(std::in_place, fd, [&told] { ++told; });
  EXPECT_FALSE(OpensAsOutput(other));
  EXPECT_EQ(told, 0);
  for (const fs::path& name : {log, folder.Path() / "link.bin", folder.Path() / "sub" / "hard.bin",
                               folder.Path() / "sub" / ".." / "run.log"}) {
    EXPECT_TRUE(OpensAsOutput(name)) << name;
  }
  EXPECT_EQ(told, 1);
  output.reset();
  EXPECT_FALSE(OpensAsOutput(log));
  ::close(fd);
}

}  // namespace
}  // namespace firmlink::platform
