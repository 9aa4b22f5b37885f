// Taking the close signals when the system has no descriptor left to give: the run is told why,
// instead of ending on an uncaught exception, and the signals keep their earlier effect.
#include "frontends/terminal/close_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace firmlink::frontends {
namespace {

// No descriptor beyond those open now can be made while it lives.
class NoMoreDescriptors {
 public:
  NoMoreDescriptors() {
    EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &before_), 0);
    const int lowestFree = ::dup(STDIN_FILENO);
    EXPECT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit limited = before_;
    limited.rlim_cur = static_cast<rlim_t>(lowestFree);
    EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &limited), 0);
  }
  ~NoMoreDescriptors() { setrlimit(RLIMIT_NOFILE, &before_); }
  NoMoreDescriptors(const NoMoreDescriptors&) = delete;
  NoMoreDescriptors& operator=(const NoMoreDescriptors&) = delete;

 private:
  rlimit before_{};
};

bool Blocked(int signal) {
  sigset_t mask;
  sigemptyset(&mask);
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, signal) == 1;
}

TEST(CloseSignals, ADescriptorRefusedIsToldAndLeavesTheSignalsAsTheyWere) {
  ASSERT_FALSE(Blocked(SIGINT));
  {
    const NoMoreDescriptors limit;
    const CloseSignals signals([] {}, [] {});
    ASSERT_TRUE(signals.Failure().has_value());
    EXPECT_EQ(Text(*signals.Failure()), "signalfd: Too many open files");
    EXPECT_EQ(signals.Failure()->error, EMFILE);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) EXPECT_FALSE(Blocked(signal)) << signal;
    EXPECT_EQ(signals.ExitStatus(), 0);
  }
  // and with descriptors to spare they are taken
  const CloseSignals signals([] {}, [] {});
  EXPECT_FALSE(signals.Failure().has_value());
  EXPECT_TRUE(Blocked(SIGTERM));
}

}  // namespace
}  // namespace firmlink::frontends
