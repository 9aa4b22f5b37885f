// Fuzz target: the device's replies as the program reads them. A dialog scans for one Norvane,
// identifies it, has it check a chosen image and upgrades it if it may, with the real link threads;
// the device answers the nth report it receives with the nth reply of the input. A reply is a
// length byte and that many bytes; length 0, or the end of the input, is no answer.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "link/link_state.h"
#include "platform/headless/headless_window_system.h"
#include "platform/hid.h"
#include "tests/support/temp_folder.h"
#include "ui/firmlink_dlg.h"

namespace firmlink::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The Norvane's report lengths.
constexpr platform::HidCaps kCaps{64, 1024};

class ScriptedDevice final : public platform::HidDevice {
 public:
  explicit ScriptedDevice(std::deque<Bytes> replies) : replies_(std::move(replies)) {}

  std::optional<platform::HidAttributes> GetAttributes() override {
    return platform::HidAttributes{0x0483, 0x5750, 0x0100};
  }
  std::optional<platform::HidCaps> GetCaps() override { return kCaps; }

  platform::ReadResult ReadInputReport(std::span<std::uint8_t> into,
                                       std::chrono::milliseconds timeout) override {
    std::unique_lock lock(mutex_);
    // a short wait: nothing wakes a read when the run ends, and the reader's stop waits for it
    const auto wait = std::min<std::chrono::milliseconds>(timeout, std::chrono::milliseconds{1});
    if (!arrived_.wait_for(lock, wait, [this] { return !answers_.empty(); })) {
      return {platform::IoStatus::kTimeout, 0};
    }
    const Bytes answer = std::move(answers_.front());
    answers_.pop_front();
    const std::size_t length = std::min(into.size(), answer.size());
    std::copy_n(answer.begin(), length, into.begin());
    return {platform::IoStatus::kOk, length};
  }

  platform::IoStatus WriteOutputReport(std::span<const std::uint8_t>) override {
    std::lock_guard lock(mutex_);
    if (replies_.empty()) return platform::IoStatus::kOk;
    if (!replies_.front().empty()) {
      answers_.push_back(std::move(replies_.front()));
      arrived_.notify_all();
    }
    replies_.pop_front();
    return platform::IoStatus::kOk;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Bytes> replies_;  // one per report still to come
  std::deque<Bytes> answers_;  // sent and not yet read
};

class ScriptedBus final : public platform::HidBus {
 public:
  explicit ScriptedBus(std::deque<Bytes> replies) : replies_(std::move(replies)) {}

  std::optional<std::vector<platform::HidInterfaceInfo>> Enumerate() override {
    return std::vector<platform::HidInterfaceInfo>{
        {"scripted#vid_0483&pid_5750", true, 0x0483, 0x5750, ""}};
  }
  platform::OpenResult Open(const std::string&) override {
    return {std::make_shared<ScriptedDevice>(std::move(replies_)), 0, std::nullopt};
  }
  void SetChangeListener(std::function<void(platform::HidChange)>) override {}

 private:
  std::deque<Bytes> replies_;
};

std::deque<Bytes> Replies(const std::uint8_t* data, std::size_t size) {
  std::deque<Bytes> replies;
  std::size_t at = 0;
  while (at < size) {
    const std::size_t length = std::min<std::size_t>(data[at], size - at - 1);
    replies.emplace_back(data + at + 1, data + at + 1 + length);
    at += 1 + length;
  }
  return replies;
}

// A wait the input leaves unanswered runs out within milliseconds rather than the seconds a real
// device is given; one it answers ends long before that, unless the machine is very busy (then the
// run takes the time-out's path, which is a path a slow device takes too).
WaitTable FuzzWaits() {
  WaitTable table = kWaitTable;
  for (WaitLimits& row : table) {
    const std::uint32_t tests = row.pumps ? 1U << 10 : 1U << 16;
    row.innerLimit = std::max(1U, tests / row.outerLimit);
  }
  return table;
}

// Two and a half blocks, so that the transfer has a short last block.
std::string ImagePath() {
  static const test::TempFolder folder;
  const std::filesystem::path path = folder.Path() / "image.bin";
  Bytes image(64 + 2520);
  std::ranges::copy(std::string_view("02.00.00"), image.begin() + 48);
  for (std::size_t i = 64; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7);
  test::WriteBytes(path, image);
  return path.string();
}

void Converse(const std::uint8_t* data, std::size_t size) {
  static const WaitTable waits = FuzzWaits();
  static const std::string image = ImagePath();

  ScriptedBus bus(Replies(data, size));
  platform::HeadlessWindowSystem window;
  const auto link = std::make_unique<LinkState>();
  link->Waits = &waits;
  {
    ui::CFirmlinkDlg dialog(*link, bus, window, "firmlink");
    dialog.ListenToLoop();
    dialog.OnInitDialog();
    window.QueueFileDialogAnswer(image);
    dialog.OnBrowseFile();
    // as a click would: a disabled button starts nothing
    if (dialog.Controls().Item(ui::IDC_UPGRADE)->Enabled()) dialog.OnUpgrade();
  }
}

}  // namespace
}  // namespace firmlink::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  firmlink::fuzz::Converse(data, size);
  return 0;
}
