// Start-up: the busy pointer, the single-instance marker and the socket-layer start come before
// the dialog, in that order.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "link/link_texts.h"
#include "platform/headless/headless_window_system.h"
#include "platform/message.h"
#include "sim/sim_bus.h"
#include "ui/firmlink_app.h"

namespace firmlink::test {
namespace {

using platform::InstanceStatus;
using platform::PromptEvent;

// Gives InitInstance a chosen marker status and records what it then asks of the marker.
// RequestRaise reports success, as if the running instance had answered.
class FakeInstance final : public platform::SingleInstance {
 public:
  explicit FakeInstance(InstanceStatus status) : status_(status) {}
  InstanceStatus Acquire() override { return status_; }
  bool RequestRaise() override {
    ++raises;
    return true;
  }
  // Keeps only whether a callable function was passed, not the function itself, so the listener is
  // never run from here.
  void SetRaiseListener(std::function<void()> onRaise) override { listening = bool(onRaise); }

  int raises = 0;
  bool listening = false;

 private:
  InstanceStatus status_;
};

// Makes the socket-layer start succeed or fail on demand, without touching the real one.
class FakeSockets final : public platform::SocketLayer {
 public:
  explicit FakeSockets(bool starts) : starts_(starts) {}
  bool Start() override { return starts_; }

 private:
  bool starts_;
};

// Runs one start-up from beginning to end. The link, bus and window are members so that tests can
// inspect them after Run, while the two fakes live only inside it.
struct StartUp {
  bool Run(InstanceStatus status, bool socketsStart) {
    FakeInstance instance(status);
    FakeSockets sockets(socketsStart);
    ui::AppServices services{*link, bus, window, instance, sockets, "firmlink", {}, [] {}, {}};
    // the dialog is closed as soon as its loop runs
    services.onDialog = [this](ui::CFirmlinkDlg&) {
      dialogShown = true;
      // Posted rather than handled on the spot, so the dialog's own loop takes it. Without it the
      // loop would wait for a close that never comes and Run would not return.
      window.Loop().Post(platform::Message::Command(platform::IDCANCEL));
    };
    // False comes back after a normal dialog as well as after a refused start, so the tests tell
    // the two apart by dialogShown.
    const bool result = ui::CFirmlinkApp(services).InitInstance();
    // Copied out because the fakes are destroyed when Run returns.
    raises = instance.raises;
    listening = instance.listening;
    return result;
  }

  std::unique_ptr<LinkState> link = std::make_unique<LinkState>();
  sim::SimBus bus;
  platform::HeadlessWindowSystem window;
  bool dialogShown = false;
  int raises = 0;
  bool listening = false;
};

// The busy pointer must be the very first window event; the ASSERT keeps front() from being called
// on an empty list.
TEST(StartUp, FirstInstanceRunsTheDialogAfterTheBusyPointer) {
  StartUp run;
  EXPECT_FALSE(run.Run(InstanceStatus::kFirst, true));
  EXPECT_TRUE(run.dialogShown);
  EXPECT_TRUE(run.listening);
  ASSERT_FALSE(run.window.Events().empty());
  EXPECT_EQ(run.window.Events().front().kind, PromptEvent::Kind::kBusy);
  EXPECT_EQ(run.link->Closing, 1);
}

// The reader thread must not have been started either, as this run ends without a dialog.
TEST(StartUp, SecondInstanceAsksTheFirstToComeForwardAndShowsNothing) {
  StartUp run;
  EXPECT_FALSE(run.Run(InstanceStatus::kAlreadyRunning, true));
  EXPECT_FALSE(run.dialogShown);
  EXPECT_EQ(run.raises, 1);
  EXPECT_TRUE(run.window.Boxes().empty());
  EXPECT_FALSE(run.link->ReaderThread.joinable());
}

// The dialog still runs, but no raise listener is set when there is no marker.
TEST(StartUp, WithoutAMarkerItRunsUnprotected) {
  StartUp run;
  run.Run(InstanceStatus::kUnprotected, true);
  EXPECT_TRUE(run.dialogShown);
  EXPECT_FALSE(run.listening);
}

// The marker status is kFirst, so only the socket layer can stop this run. The last event's detail
// is the title handed over in AppServices.
TEST(StartUp, ASocketLayerThatFailsShowsItsBoxAndNothingElse) {
  StartUp run;
  EXPECT_FALSE(run.Run(InstanceStatus::kFirst, false));
  EXPECT_FALSE(run.dialogShown);
  EXPECT_EQ(run.window.Boxes(), std::vector<std::string>{"Windows sockets initialization failed."});
  EXPECT_EQ(run.window.Events().back().detail, "firmlink");
  EXPECT_FALSE(run.link->ReaderThread.joinable());
  EXPECT_FALSE(run.link->WriterThread.joinable());
}

}  // namespace
}  // namespace firmlink::test
