// firmlink --list and the terminal's access hint over a fake hidraw tree, where chosen nodes deny
// access as the kernel does to a user without the udev rule.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/access_hint_bus.h"
#include "app/list_devices.h"
#include "frontends/common/exit_status.h"
#include "platform/hidraw/hidraw_bus.h"
#include "tests/support/test_image.h"

namespace firmlink::app {
namespace {

namespace fs = std::filesystem;

// Expected only after "Permission denied" and "Operation not permitted"; the cases with ENOENT
// expect the bare error text. The tests compare whole output, so a changed wording in the program
// must be repeated here.
constexpr const char* kHint = "; install dist/60-norvane.rules (see README)";

// Refuses to open the nodes it is told to, with the error it is told; passes everything else on.
// Running as root, the tests cannot have the kernel refuse them.
class DenyingBus final : public platform::HidBus {
 public:
  // Keeps a reference, so the wrapped bus has to outlive this one.
  explicit DenyingBus(platform::HidBus& bus) : bus_(bus) {}

  // The key is the full device node, such as the result of Node("hidraw2"), not the longer
  // interface path. A second call for the same node replaces its error.
  void Deny(const std::string& node, int error) { denied_[node] = error; }

  std::optional<std::vector<platform::HidInterfaceInfo>> Enumerate() override {
    return bus_.Enumerate();
  }
  platform::OpenResult Open(const std::string& path) override {
    // Callers open by interface path, node#ids#phys#serial; cutting it down to the node is what
    // lets it match a key given to Deny.
    const auto denied = denied_.find(std::string(platform::HidrawNodeOf(path)));
    // A denied open never reaches the wrapped bus: the caller gets no device and the chosen errno
    // value.
    if (denied != denied_.end()) return {nullptr, denied->second, std::nullopt};
    return bus_.Open(path);
  }
  void SetChangeListener(std::function<void(platform::HidChange)> listener) override {
    bus_.SetChangeListener(std::move(listener));
  }

 private:
  platform::HidBus& bus_;
  std::map<std::string, int> denied_;
};

// hidraw0 a receiver, hidraw1 a bootloader of the same vendor, hidraw2 and hidraw3 Norvanes. The
// nodes are plain files: they open, but tell no report lengths.
class DeviceAccess : public ::testing::Test {
 protected:
  // The members are already built when this body runs, so the bus is made over an empty tree and
  // the tests count on Enumerate to find what is added afterwards.
  DeviceAccess() {
    Add("hidraw0", "0003:0000046D:0000C52B");
    Add("hidraw1", "0003:00000483:0000DF11");
    Add("hidraw2", "0003:00000483:00005750");
  }

  // Builds the two halves of one interface: the uevent text in the sys tree that identifies it,
  // and the node in the dev tree that gets opened. HID_ID holds bus, vendor and product in hex, so
  // 0003:00000483:00005750 is listed as vid_0483&pid_5750.
  void Add(const std::string& node, const std::string& hidId) const {
    const fs::path device = Sys() / "class" / "hidraw" / node / "device";
    fs::create_directories(device);
    std::ofstream(device / "uevent") << "HID_ID=" << hidId << "\nHID_NAME=Device\nHID_PHYS=usb-"
                                     << node << "/input0\nHID_UNIQ=\n";
    fs::create_directories(Dev());
    std::ofstream(Dev() / node) << "";
  }
  std::string Node(const std::string& name) const { return (Dev() / name).string(); }
  // The interface path the bus is expected to form from what Add wrote. It ends in a bare #
  // because HID_UNIQ is left empty, which leaves no serial to append.
  std::string Path(const std::string& name, const std::string& ids) const {
    return Node(name) + "#" + ids + "#usb-" + name + "/input0#";
  }

  fs::path Sys() const { return folder_.Path() / "sys"; }
  fs::path Dev() const { return folder_.Path() / "dev"; }

  // The order of these three matters: Sys() and Dev() read folder_ while hidraw_ is being
  // initialised, and bus_ refers to hidraw_.
  test::WorkingFolder folder_;
  platform::HidrawBus hidraw_{Sys(), Dev()};
  DenyingBus bus_{hidraw_};
};

struct Listing {
  const char* name;
  // Keyed by short names such as hidraw2; the test expands them with Node() before denying.
  std::map<std::string, int> denied;
  int status;
  std::vector<std::string> ends;  // how each line ends after the match word
};

TEST_F(DeviceAccess, ListTellsEveryInterfaceAndWhetherTheOneNorvaneOpens) {
  const Listing listings[] = {
      {"all open",
       {},
       frontends::kExitOk,
       {"unrelated in=? out=? opens", "incompatible in=? out=? opens", "match in=? out=? opens"}},
      {"the Norvane and the receiver deny access",
       {{"hidraw0", EACCES}, {"hidraw2", EACCES}},
       frontends::kExitCannotOpen,
       {"unrelated in=? out=? cannot open " + Node("hidraw0") + ": Permission denied",
        "incompatible in=? out=? opens",
        "match in=? out=? cannot open " + Node("hidraw2") + ": Permission denied" + kHint}},
      {"the Norvane's node is not permitted",
       {{"hidraw2", EPERM}},
       frontends::kExitCannotOpen,
       {"unrelated in=? out=? opens", "incompatible in=? out=? opens",
        "match in=? out=? cannot open " + Node("hidraw2") + ": Operation not permitted" + kHint}},
      {"the Norvane went away",
       {{"hidraw2", ENOENT}},
       frontends::kExitCannotOpen,
       {"unrelated in=? out=? opens", "incompatible in=? out=? opens",
        "match in=? out=? cannot open " + Node("hidraw2") + ": No such file or directory"}},
  };
  // In the order the interfaces are expected to be listed, which is also the order of each
  // listing's ends. With three entries here, a listing can have at most three ends.
  const std::string starts[] = {Path("hidraw0", "vid_046d&pid_c52b") + " vid=046d pid=c52b ",
                                Path("hidraw1", "vid_0483&pid_df11") + " vid=0483 pid=df11 ",
                                Path("hidraw2", "vid_0483&pid_5750") + " vid=0483 pid=5750 "};
  for (const Listing& listing : listings) {
    SCOPED_TRACE(listing.name);
    // A fresh wrapper for each listing, so that denials from one case do not carry over into the
    // next.
    DenyingBus bus(hidraw_);
    for (const auto& [node, error] : listing.denied) bus.Deny(Node(node), error);
    std::ostringstream out;
    std::ostringstream err;

    EXPECT_EQ(ListDevices(bus, false, out, err), listing.status);
    std::string expected;
    for (std::size_t i = 0; i < listing.ends.size(); ++i) {
      expected += starts[i] + listing.ends[i] + "\n";
    }
    EXPECT_EQ(out.str(), expected);
  }
}

TEST_F(DeviceAccess, ListCountsNorvanesWhetherOrNotTheyOpen) {
  Add("hidraw3", "0003:00000483:00005720");
  bus_.Deny(Node("hidraw3"), EACCES);
  std::ostringstream out;
  std::ostringstream err;
  // hidraw2 and hidraw3 both match, and one of them is denied: the count decides the status before
  // the failed open does, so this is not kExitCannotOpen.
  EXPECT_EQ(ListDevices(bus_, false, out, err), frontends::kExitSeveralDevices);
  EXPECT_EQ(err.str(), "");

  // Only the sys entries go, while the plain nodes stay in the dev tree: interfaces are found
  // through sys alone.
  fs::remove_all(Sys() / "class" / "hidraw");
  out.str("");
  EXPECT_EQ(ListDevices(bus_, false, out, err), frontends::kExitNoDevice);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "firmlink: no Norvane found\n");
}

TEST_F(DeviceAccess, TerminalHintsOnceForEachNorvaneNodeThatDeniesAccess) {
  Add("hidraw3", "0003:00000483:00005720");
  Add("hidraw4", "0003:00000483:00005750");
  bus_.Deny(Node("hidraw0"), EACCES);  // not a Norvane: the rule would not help
  bus_.Deny(Node("hidraw1"), EACCES);
  bus_.Deny(Node("hidraw2"), EACCES);
  bus_.Deny(Node("hidraw3"), EPERM);
  bus_.Deny(Node("hidraw4"), ENOENT);  // gone, not denied
  std::ostringstream err;
  AccessHintBus hinting(bus_, err, "firmlink");

  const auto interfaces = hinting.Enumerate();
  ASSERT_TRUE(interfaces.has_value());
  // Three from the fixture and two added here, each with a denial, which is why every open below
  // must fail.
  ASSERT_EQ(interfaces->size(), 5U);
  // every rescan opens the selected device again
  for (int scan = 0; scan < 2; ++scan) {
    for (const platform::HidInterfaceInfo& info : *interfaces) {
      const platform::OpenResult opened = hinting.Open(info.path);
      EXPECT_EQ(opened.device, nullptr);
      EXPECT_NE(opened.error, 0);
    }
  }
  // Ten opens leave two lines: hidraw2 and hidraw3 are Norvanes with a permission error, and the
  // second scan adds nothing. The other three fail silently, and the errors still reach the
  // caller.
  EXPECT_EQ(err.str(), "firmlink: cannot open " + Node("hidraw2") + ": Permission denied" + kHint +
                           "\nfirmlink: cannot open " + Node("hidraw3") +
                           ": Operation not permitted" + kHint + "\n");
}

}  // namespace
}  // namespace firmlink::app
