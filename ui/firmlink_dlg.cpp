#include "ui/firmlink_dlg.h"

#include <utility>

#include "image/path_display.h"
#include "image/selection.h"
#include "link/discovery.h"
#include "link/link_texts.h"
#include "link/reports.h"
#include "ui/ui_texts.h"
#include "upgrade/upgrade.h"

namespace firmlink::ui {
namespace {

using platform::Message;
using platform::MessageKind;

constexpr std::uint32_t kClicked = 0;

constexpr int kLeavePauseMs = 1000;

// Counts a handler for its lifetime.
class HandlerScope {
 public:
  explicit HandlerScope(int& running) : running_(running) { ++running_; }
  ~HandlerScope() { --running_; }
  HandlerScope(const HandlerScope&) = delete;
  HandlerScope& operator=(const HandlerScope&) = delete;

 private:
  int& running_;
};

platform::ControlsModel& AddTemplateControls(platform::ControlsModel& model) {
  for (const platform::ControlSpec& spec : kTemplateControls) model.Add(spec);
  return model;
}

}  // namespace

CFirmlinkDlg::CFirmlinkDlg(LinkState& link, platform::HidBus& bus, platform::WindowSystem& window,
                           std::string appTitle, ThreadStarter startThread)
    : link_(link),
      bus_(bus),
      window_(window),
      appTitle_(std::move(appTitle)),
      startThread_(std::move(startThread)),
      DevicePathList(*AddTemplateControls(controls_).Item(IDC_DEVICE_PATH_LIST)),
      DeviceNameCombo(*controls_.Item(IDC_DEVICE_NAME_COMBO)),
      DeviceStatusEdit(*controls_.Item(IDC_DEVICE_STATUS)) {}

int CFirmlinkDlg::DoModal() {
  ListenToLoop();
  OnInitDialog();
  // a close that the first scan's waits took in has ended the dialog before its loop could run
  if (ended_) return platform::IDCANCEL;
  return window_.Loop().RunModal();
}

void CFirmlinkDlg::ListenToLoop() {
  // before initialisation: the first scan's waits already let device events run
  window_.Loop().SetDispatcher([this](const Message& message) { Route(message); });
}

void CFirmlinkDlg::CreateControls() {
  for (std::size_t i = 0; i < kCreatedControls.size(); ++i) {
    created_[i] = &controls_.Add(kCreatedControls[i]);
  }
  port_.emplace(DialogPort{link_,
                           bus_,
                           window_,
                           controls_,
                           DeviceStatusEdit,
                           Item(IDC_SERIAL_NUMBER),
                           Item(IDC_DEVICE_VERSION),
                           Item(IDC_IMAGE_VERSION),
                           Created(Created::kPathEdit),
                           Created(Created::kPercentEdit),
                           Created(Created::kMessageEdit),
                           Created(Created::kProgressBar),
                           Created(Created::kLastStatusEdit),
                           Item(IDC_BROWSE),
                           Item(IDC_UPGRADE),
                           Item(IDC_CANCEL_UPGRADE),
                           DevicePathList,
                           DeviceNameCombo,
                           appTitle_,
                           [this](bool fromControls) { UpdateData(fromControls); },
                           [this] { FindImageInWorkingFolder(*port_); }});
}

bool CFirmlinkDlg::OnInitDialog() {
  window_.SetBigIcon(WindowIcon);
  // device interfaces of the HID class are reported as the window's device-change messages
  platform::MessageLoop& loop = window_.Loop();
  bus_.SetChangeListener([&loop](platform::HidChange change) {
    loop.Post(Message::DeviceChange(change == platform::HidChange::kArrival
                                        ? platform::DBT_DEVICEARRIVAL
                                        : platform::DBT_DEVICEREMOVECOMPLETE,
                                    platform::DBT_DEVTYP_DEVICEINTERFACE));
  });
  StartLinkThreads(
      link_, [this](const std::string& text) { window_.ShowWarningBox(text, appTitle_); },
      startThread_);
  CreateControls();
  Created(Created::kLastStatusEdit).SetText(std::string(texts::kNoLastStatus));
  DeviceStatusEdit.SetText(std::string(texts::kNotConnected));
  controls_.SetFocus(&DeviceStatusEdit);
  {
    // its checks let messages run, as a handler's do
    const HandlerScope scanning(handlersRunning_);
    ScanDevices(*port_);
  }
  // the first control in tab order that takes the focus gets it, whatever the scan focused
  controls_.SetFocus(&DeviceStatusEdit);
  return true;
}

void CFirmlinkDlg::DoDataExchange(bool fromControls) {
  if (fromControls) {
    selectedDeviceName_ = DeviceNameCombo.Text();
  } else if (auto index = DeviceNameCombo.FindPrefix(selectedDeviceName_)) {
    DeviceNameCombo.Select(*index);
  } else {
    DeviceNameCombo.SetText(selectedDeviceName_);
  }
}

void CFirmlinkDlg::OnOK() {
  // a field that still shows the chosen file names it, escapes and all; a path typed over it is
  // read without the line breaks that the display inserts
  const std::string& shown = Created(Created::kPathEdit).Text();
  if (shown != FormatPathForDisplay(link_.ImagePath)) link_.ImagePath = PathFromDisplay(shown);
  OnUpgrade();
}

void CFirmlinkDlg::OnCancel() {
  BuildLeaveReport(link_.OutputReport);
  StageOutputReport(link_);
  window_.Sleep(kLeavePauseMs);
  link_.Closing = 1;
  ended_ = true;
  window_.Loop().EndModal(platform::IDCANCEL);
}

void CFirmlinkDlg::OnSysCommand(std::uint32_t command) {
  // every command gets the default handling, which turns Close into the cancel command
  if (command == platform::SC_CLOSE) OnCancel();
}

void CFirmlinkDlg::OnBrowseFile() {
  firmlink::OnBrowseFile(*port_);
}
void CFirmlinkDlg::OnUpgrade() {
  firmlink::OnUpgrade(*port_);
}
void CFirmlinkDlg::OnStopUpgrade() {
  firmlink::OnStopUpgrade(*port_);
}

bool CFirmlinkDlg::RefusedInsideHandler(const Message& message) {
  if (handlersRunning_ == 0 || message.kind != MessageKind::kCommand || message.code != kClicked) {
    return false;
  }
  if (message.id != platform::IDOK && message.id != IDC_BROWSE && message.id != IDC_UPGRADE) {
    return false;
  }
  window_.Beep(platform::BeepKind::kError);
  return true;
}

void CFirmlinkDlg::Route(const Message& message) {
  // the leave report is the device's last word: a closed dialog handles nothing that a pump of a
  // handler still on the stack delivers after the close
  if (ended_) return;
  if (RefusedInsideHandler(message)) return;
  const HandlerScope running(handlersRunning_);
  switch (message.kind) {
    case MessageKind::kSysCommand:
      OnSysCommand(message.code);
      return;
    case MessageKind::kClose:
      OnCancel();
      return;
    case MessageKind::kDeviceChange:
      OnDeviceChange(*port_, message.code, message.deviceType);
      return;
    case MessageKind::kPaint:
      return;  // the front end paints; the minimised icon is its affair
    case MessageKind::kCommand:
      break;
  }
  const bool clicked = message.code == kClicked;
  switch (message.id) {
    case platform::IDOK:
      if (clicked) OnOK();
      return;
    case platform::IDCANCEL:
      if (clicked) OnCancel();
      return;
    case IDC_BROWSE:
      if (clicked) OnBrowseFile();
      return;
    case IDC_UPGRADE:
      if (clicked) OnUpgrade();
      return;
    case IDC_CANCEL_UPGRADE:
      if (clicked) OnStopUpgrade();
      return;
    default:
      // the list's and the combo's selection changes, the serial field's text change and
      // clicks on the Last Status label are routed to nothing, as is every other notification
      return;
  }
}

}  // namespace firmlink::ui
