// The POSIX single-instance marker: who gets to be first, raise requests reaching the first, and
// folders it refuses to trust, saying why.
#include "platform/posix/posix_single_instance.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace firmlink::platform {
namespace {

namespace fs = std::filesystem;

MarkerPlaces InFolder(const fs::path& runtimeFolder) {
  return {{runtimeFolder.string()}, {}};
}

// The warning of an instance that is expected to make its marker.
void NoWarning(const std::string& why) {
  ADD_FAILURE() << "no marker: " << why;
}

// Counts raise callbacks, which arrive on the listener thread.
class RaiseCounter {
 public:
  std::function<void()> Callback() {
    return [this] {
      {
        std::lock_guard lock(mutex_);
        ++count_;
      }
      changed_.notify_all();
    };
  }
  int Count() {
    std::lock_guard lock(mutex_);
    return count_;
  }
  // Waits until at least `count` raises arrived and returns how many did.
  int WaitFor(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return count_ >= count; });
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

// Sends `bytes` to the running instance's socket as a stray client would, then waits until the
// listener hangs up. The listener serves one client at a time, so whatever an earlier client
// caused has happened by then.
void SendRaw(const fs::path& socketPath, const std::string& bytes) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  socketPath.string().copy(address.sun_path, sizeof(address.sun_path) - 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  shutdown(fd, SHUT_WR);
  // A hang-up with bytes left unread comes as a reset instead of an end of stream.
  char byte;
  EXPECT_LE(recv(fd, &byte, 1, 0), 0);
  close(fd);
}

class PosixSingleInstanceTest : public testing::Test {
 protected:
  PosixSingleInstanceTest() {
    std::string pattern = (fs::temp_directory_path() / "firmlink-instance-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
  }
  ~PosixSingleInstanceTest() override {
    std::error_code error;
    fs::remove_all(folder_, error);
  }
  void SetUp() override { ASSERT_FALSE(folder_.empty()); }

  const fs::path& Folder() const { return folder_; }

 private:
  fs::path folder_;
};

TEST_F(PosixSingleInstanceTest, SecondStartIsRefusedAndRaisesTheFirst) {
  RaiseCounter raises;
  {
    PosixSingleInstance first(InFolder(Folder()), NoWarning);
    ASSERT_EQ(first.Acquire(), InstanceStatus::kFirst);

    PosixSingleInstance second(InFolder(Folder()), NoWarning);
    ASSERT_EQ(second.Acquire(), InstanceStatus::kAlreadyRunning);
    // Sent before the first listens for raises: the request waits in the backlog.
    ASSERT_TRUE(second.RequestRaise());
    first.SetRaiseListener(raises.Callback());
    EXPECT_EQ(raises.WaitFor(1), 1);

    // Anything but a raise line is ignored. Clients are served one at a time, so once the last,
    // empty one is served every stray before it has had its effect.
    for (const std::string stray : {"rais", "raise", "hello\n", "RAISE\n", "raise \n", ""}) {
      SCOPED_TRACE(stray);
      SendRaw(Folder() / "firmlink" / "raise.sock", stray);
    }
    EXPECT_EQ(raises.Count(), 1);
    ASSERT_TRUE(second.RequestRaise());
    EXPECT_EQ(raises.WaitFor(2), 2);
  }

  // The first is gone: its lock went with it, and nobody listens for raises any more.
  PosixSingleInstance third(InFolder(Folder()), NoWarning);
  EXPECT_FALSE(third.RequestRaise());
  EXPECT_EQ(third.Acquire(), InstanceStatus::kFirst);
  EXPECT_TRUE(fs::exists(Folder() / "firmlink" / "instance.lock"));
}

// Runs bound to one device each go on side by side and beside the user's run; a second run on
// the same device is refused.
TEST_F(PosixSingleInstanceTest, EachDeviceHasAMarkerOfItsOwn) {
  PosixSingleInstance user(InFolder(Folder()), NoWarning);
  PosixSingleInstance deviceA(InFolder(Folder()), NoWarning, "dev-hidraw3");
  PosixSingleInstance deviceB(InFolder(Folder()), NoWarning, "dev-hidraw4");
  PosixSingleInstance deviceAAgain(InFolder(Folder()), NoWarning, "dev-hidraw3");
  EXPECT_EQ(user.Acquire(), InstanceStatus::kFirst);
  EXPECT_EQ(deviceA.Acquire(), InstanceStatus::kFirst);
  EXPECT_EQ(deviceB.Acquire(), InstanceStatus::kFirst);
  EXPECT_EQ(deviceAAgain.Acquire(), InstanceStatus::kAlreadyRunning);
  EXPECT_TRUE(fs::exists(Folder() / "firmlink" / "device-dev-hidraw3.lock"));
  EXPECT_TRUE(fs::exists(Folder() / "firmlink" / "device-dev-hidraw4.lock"));
}

TEST_F(PosixSingleInstanceTest, LockDiesWithTheProcessThatHeldIt) {
  int ready[2];
  int hold[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(hold), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    close(hold[1]);
    PosixSingleInstance instance(InFolder(Folder()), NoWarning);
    const auto status = static_cast<char>(instance.Acquire());
    if (write(ready[1], &status, 1) != 1) _exit(1);
    char never;
    while (read(hold[0], &never, 1) != 0) {
    }
    _exit(0);
  }
  close(ready[1]);
  close(hold[0]);
  char childStatus = -1;
  ASSERT_EQ(read(ready[0], &childStatus, 1), 1);
  close(ready[0]);
  EXPECT_EQ(childStatus, static_cast<char>(InstanceStatus::kFirst));
  {
    PosixSingleInstance second(InFolder(Folder()), NoWarning);
    EXPECT_EQ(second.Acquire(), InstanceStatus::kAlreadyRunning);
  }

  // SIGKILL leaves no chance to clean up: the lock file and the socket file stay behind.
  ASSERT_EQ(kill(child, SIGKILL), 0);
  int waitStatus = 0;
  ASSERT_EQ(waitpid(child, &waitStatus, 0), child);
  close(hold[1]);
  EXPECT_TRUE(WIFSIGNALED(waitStatus));

  RaiseCounter raises;
  PosixSingleInstance next(InFolder(Folder()), NoWarning);
  ASSERT_EQ(next.Acquire(), InstanceStatus::kFirst);
  next.SetRaiseListener(raises.Callback());
  PosixSingleInstance later(InFolder(Folder()), NoWarning);
  ASSERT_EQ(later.Acquire(), InstanceStatus::kAlreadyRunning);
  ASSERT_TRUE(later.RequestRaise());
  EXPECT_EQ(raises.WaitFor(1), 1);
}

TEST_F(PosixSingleInstanceTest, RuntimeFolderComesFromTheEnvironment) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::optional<std::string> previous =
      saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
  ASSERT_EQ(setenv("XDG_RUNTIME_DIR", Folder().c_str(), 1), 0);
  {
    PosixSingleInstance instance(SystemMarkerPlaces(), NoWarning);
    EXPECT_EQ(instance.Acquire(), InstanceStatus::kFirst);
    EXPECT_TRUE(fs::exists(Folder() / "firmlink" / "instance.lock"));
  }
  if (previous) {
    setenv("XDG_RUNTIME_DIR", previous->c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
}

// A folder every user may write to, as /tmp is, and the marker folder this user makes in it.
fs::path SharedFolderIn(const fs::path& base) {
  fs::create_directory(base / "tmp");
  chmod((base / "tmp").c_str(), 01777);
  return base / "tmp";
}

fs::path OwnMarkerFolderIn(const fs::path& shared) {
  return shared / ("firmlink-" + std::to_string(geteuid()));
}

TEST_F(PosixSingleInstanceTest, FallsBackToTheSharedFolderWhenNoRuntimeFolderServes) {
  const fs::path shared = SharedFolderIn(Folder());
  const MarkerPlaces places{{(Folder() / "missing").string()}, shared.string()};
  PosixSingleInstance first(places, NoWarning);
  ASSERT_EQ(first.Acquire(), InstanceStatus::kFirst);
  struct stat info {};
  ASSERT_EQ(lstat(OwnMarkerFolderIn(shared).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_TRUE(fs::exists(OwnMarkerFolderIn(shared) / "instance.lock"));
  PosixSingleInstance second(places, NoWarning);
  EXPECT_EQ(second.Acquire(), InstanceStatus::kAlreadyRunning);
}

// Makes the temporary folder `base` untrustworthy in one way and returns the places to hand over;
// nullopt when this process lacks the rights to set the case up.
struct DistrustedFolder {
  const char* name;
  std::function<std::optional<MarkerPlaces>(const fs::path& base)> prepare;
  const char* fault;  // a part of the warning
};

// ctest lists a case by its name, not by a dump of its bytes.
void PrintTo(const DistrustedFolder& c, std::ostream* out) {
  *out << c.name;
}

constexpr uid_t kSomeoneElse = 65534;

// Another user's folder: only root can make one, so as another user would have made it.
std::optional<MarkerPlaces> MadeBySomeoneElse(const fs::path& folder, mode_t mode,
                                              MarkerPlaces places) {
  mkdir(folder.c_str(), mode);
  chmod(folder.c_str(), mode);
  if (chown(folder.c_str(), kSomeoneElse, kSomeoneElse) != 0) return std::nullopt;
  return places;
}

const DistrustedFolder kDistrustedFolders[] = {
    {"Relative", [](const fs::path&) { return std::optional(InFolder("relative/run")); },
     "relative/run: is not an absolute path"},
    {"Missing", [](const fs::path& base) { return std::optional(InFolder(base / "missing")); },
     "missing: No such file or directory"},
    {"Symlink",
     [](const fs::path& base) {
       fs::create_directory(base / "real");
       fs::permissions(base / "real", fs::perms::owner_all);
       fs::create_directory_symlink(base / "real", base / "link");
       return std::optional(InFolder(base / "link"));
     },
     "link: is a symbolic link"},
    {"GroupWritable",
     [](const fs::path& base) {
       chmod(base.c_str(), 0770);
       return std::optional(InFolder(base));
     },
     "can be written by other users"},
    {"OtherWritable",
     [](const fs::path& base) {
       chmod(base.c_str(), 0703);
       return std::optional(InFolder(base));
     },
     "can be written by other users"},
    {"OwnedBySomeoneElse",
     [](const fs::path& base) -> std::optional<MarkerPlaces> {
       if (chown(base.c_str(), kSomeoneElse, kSomeoneElse) != 0) return std::nullopt;
       return InFolder(base);
     },
     "belongs to user 65534"},
    {"MarkerFolderSymlink",
     [](const fs::path& base) {
       fs::create_directory(base / "elsewhere");
       fs::permissions(base / "elsewhere", fs::perms::owner_all, fs::perm_options::replace);
       fs::create_directory_symlink(base / "elsewhere", base / "firmlink");
       return std::optional(InFolder(base));
     },
     "firmlink: is a symbolic link"},
    {"MarkerFolderIsAFile",
     [](const fs::path& base) {
       std::ofstream(base / "firmlink") << "x";
       return std::optional(InFolder(base));
     },
     "firmlink: is not a folder"},
    {"MarkerFolderReadableByOthers",
     [](const fs::path& base) {
       mkdir((base / "firmlink").c_str(), 0700);
       chmod((base / "firmlink").c_str(), 0750);
       return std::optional(InFolder(base));
     },
     "firmlink: has mode 0750, not 0700"},
    {"MarkerFolderOwnedBySomeoneElse",
     [](const fs::path& base) {
       return MadeBySomeoneElse(base / "firmlink", 0700, InFolder(base));
     },
     "firmlink: belongs to user 65534"},
    // In the shared folder any user can make the marker folder first: the guard must not take
    // theirs, whatever it lets us do there.
    {"SharedMarkerFolderMadeBySomeoneElse",
     [](const fs::path& base) {
       const fs::path shared = SharedFolderIn(base);
       return MadeBySomeoneElse(OwnMarkerFolderIn(shared), 0700, {{}, shared.string()});
     },
     "belongs to user 65534, not to user"},
    {"SharedMarkerFolderMadeBySomeoneElseOpenToAll",
     [](const fs::path& base) {
       const fs::path shared = SharedFolderIn(base);
       return MadeBySomeoneElse(OwnMarkerFolderIn(shared), 0777, {{}, shared.string()});
     },
     "belongs to user 65534, not to user"},
    {"SharedMarkerFolderSymlink",
     [](const fs::path& base) {
       const fs::path shared = SharedFolderIn(base);
       mkdir((base / "elsewhere").c_str(), 0700);
       fs::create_directory_symlink(base / "elsewhere", OwnMarkerFolderIn(shared));
       return std::optional(MarkerPlaces{{}, shared.string()});
     },
     "is a symbolic link"},
    {"SharedMarkerFolderReadableByOthers",
     [](const fs::path& base) {
       const fs::path shared = SharedFolderIn(base);
       mkdir(OwnMarkerFolderIn(shared).c_str(), 0700);
       chmod(OwnMarkerFolderIn(shared).c_str(), 0755);
       return std::optional(MarkerPlaces{{}, shared.string()});
     },
     "has mode 0755, not 0700"},
    {"SharedFolderNotSticky",
     [](const fs::path& base) {
       const fs::path shared = SharedFolderIn(base);
       chmod(shared.c_str(), 0777);
       return std::optional(MarkerPlaces{{}, shared.string()});
     },
     "tmp: can be written by other users and is not sticky"},
};

class DistrustedFolderTest : public PosixSingleInstanceTest,
                             public testing::WithParamInterface<DistrustedFolder> {};

TEST_P(DistrustedFolderTest, RunsUnprotectedSaysWhyAndWritesNothing) {
  const auto places = GetParam().prepare(Folder());
  if (!places) {
    GTEST_SKIP() << "needs root: only root can make a folder belong to another user ("
                 << kSomeoneElse << ")";
  }

  std::vector<std::string> warnings;
  PosixSingleInstance instance(*places, [&](const std::string& why) { warnings.push_back(why); });
  EXPECT_EQ(instance.Acquire(), InstanceStatus::kUnprotected);
  EXPECT_FALSE(instance.RequestRaise());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_THAT(warnings.front(), testing::HasSubstr(GetParam().fault));
  for (const auto& entry : fs::recursive_directory_iterator(Folder())) {
    EXPECT_NE(entry.path().filename(), "instance.lock") << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Folders, DistrustedFolderTest, testing::ValuesIn(kDistrustedFolders),
                         [](const testing::TestParamInfo<DistrustedFolder>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace firmlink::platform
