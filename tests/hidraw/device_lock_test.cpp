// The device lock: one run's hold on a node, shared by the handles of that run, refused to any
// other, with the holder read from the kernel's lock table. A regular file stands in for the
// node: flock treats both alike.
#include "platform/hidraw/device_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/hidraw/hidraw_device.h"
#include "tests/support/temp_folder.h"

namespace firmlink::platform {
namespace {

struct TableCase {
  const char* name;
  const char* table;
  std::optional<std::int64_t> holder;
};

// 0x5 is 00:05 below, the file system of /dev; inode 567
const TableCase kTables[] = {
    {"the flock of the node", "1: FLOCK  ADVISORY  WRITE 1234 00:05:567 0 EOF\n", 1234},
    {"among other locks",
     "1: POSIX  ADVISORY  WRITE 99 00:05:567 0 EOF\n"
     "2: FLOCK  ADVISORY  WRITE 7 08:01:567 0 EOF\n"
     "3: FLOCK  ADVISORY  WRITE 8 00:05:5670 0 EOF\n"
     "4: FLOCK  ADVISORY  WRITE 4321 00:05:567 0 EOF\n",
     4321},
    {"a waiter is not the holder",
     "1: -> FLOCK  ADVISORY  WRITE 55 00:05:567 0 EOF\n"
     "1: FLOCK  ADVISORY  WRITE 66 00:05:567 0 EOF\n",
     66},
    {"a holder in another pid namespace", "1: FLOCK  ADVISORY  WRITE -1 00:05:567 0 EOF\n", 0},
    {"hex device numbers", "1: FLOCK  ADVISORY  WRITE 3 1a:0b:567 0 EOF\n", std::nullopt},
    {"none", "", std::nullopt},
    {"torn lines",
     "1: FLOCK\n2: FLOCK  ADVISORY  WRITE 9 00:05\n3: FLOCK ADVISORY WRITE 9 00:05:\n"
     "4: FLOCK ADVISORY WRITE 9 00:05:567x",
     std::nullopt},
    {"a holder that cannot be read", "1: FLOCK  ADVISORY  WRITE x 00:05:567 0 EOF\n", 0},
};

TEST(FlockHolder, ReadsTheHolderOfTheNodeFromTheLockTable) {
  for (const TableCase& c : kTables) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FlockHolder(c.table, 0, 5, 567), c.holder);
  }
  EXPECT_EQ(FlockHolder("1: FLOCK  ADVISORY  WRITE 3 1a:0b:567 0 EOF\n", 0x1a, 0x0b, 567), 3);
}

class DeviceLockTest : public ::testing::Test {
 protected:
  int OpenNode() {
    const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_GE(fd, 0) << errno;
    return fd;
  }
  static std::size_t OpenDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
      ++count;
    }
    return count;
  }

  test::TempFolder folder;
  std::string node = folder.Write("hidraw0", std::vector<std::uint8_t>{});
};

TEST_F(DeviceLockTest, HandlesOfOneRunShareTheLockUntilTheLastGoes) {
  std::optional<OpenResult> first = HidrawDevice::Open(node);
  ASSERT_TRUE(first->device) << first->error;
  // a rescan opens the node again while the first handle still serves the workers
  std::optional<OpenResult> second = HidrawDevice::Open(node);
  ASSERT_TRUE(second->device) << second->error;

  const int other = OpenNode();
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
  first.reset();
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0) << "the lock went with the first handle";
  second.reset();
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0) << "the lock outlived the last handle";
  ::close(other);
}

TEST_F(DeviceLockTest, ANodeAnotherRunHoldsIsNotOpenedAndItsHolderIsNamed) {
  // another open file of the node stands for another run, here in this process
  const int other = OpenNode();
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  const std::size_t before = OpenDescriptors();

  const OpenResult refused = HidrawDevice::Open(node);
  EXPECT_FALSE(refused.device);
  EXPECT_EQ(refused.error, EWOULDBLOCK);
  EXPECT_EQ(refused.heldBy, std::int64_t{::getpid()});
  EXPECT_EQ(OpenDescriptors(), before) << "the refused open left a descriptor open";

  ::close(other);
  EXPECT_TRUE(HidrawDevice::Open(node).device) << "the lock did not go with its holder";
}

}  // namespace
}  // namespace firmlink::platform
