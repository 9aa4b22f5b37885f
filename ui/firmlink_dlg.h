// CFirmlinkDlg: the one modal dialog. It owns the controls, routes the window's messages to their
// handlers and hands the device routines a DialogPort onto itself.
#pragma once

#include <optional>
#include <string>

#include "link/dialog_port.h"
#include "link/link_state.h"
#include "link/transport.h"
#include "platform/controls_model.h"
#include "platform/hid.h"
#include "platform/message.h"
#include "platform/window_system.h"
#include "ui/control_table.h"

namespace firmlink::ui {

class CFirmlinkDlg {
 public:
  CFirmlinkDlg(LinkState& link, platform::HidBus& bus, platform::WindowSystem& window,
               std::string appTitle, ThreadStarter startThread = StartThread);
  CFirmlinkDlg(const CFirmlinkDlg&) = delete;
  CFirmlinkDlg& operator=(const CFirmlinkDlg&) = delete;

  // Routes the window's messages to this dialog, then initialises it and runs its modal loop
  // until it ends; returns the end result.
  int DoModal();
  // The first step of DoModal alone, for tests that drive the loop themselves.
  void ListenToLoop();

  bool OnInitDialog();
  void DoDataExchange(bool fromControls);
  void UpdateData(bool fromControls) { DoDataExchange(fromControls); }
  void OnOK();
  void OnCancel();
  void OnSysCommand(std::uint32_t command);
  // Every window message goes through here. Once the dialog has ended, none is handled.
  void Route(const platform::Message& message);

  // Handlers the routing table names.
  void OnBrowseFile();
  void OnUpgrade();
  void OnStopUpgrade();

  platform::ControlsModel& Controls() { return controls_; }
  platform::Control& Created(Created which) { return *created_[static_cast<std::size_t>(which)]; }
  // Valid once OnInitDialog has created the controls.
  DialogPort& Port() { return *port_; }
  LinkState& Link() { return link_; }
  bool Ended() const { return ended_; }
  const std::string& SelectedDeviceName() const { return selectedDeviceName_; }

 private:
  platform::Control& Item(int id) { return *controls_.Item(id); }
  void CreateControls();
  // Whether message asks to start a check or an upgrade while a handler of this dialog runs
  // (one whose wait or file dialog lets messages run); such a request is refused with the error
  // sound, not deferred: it was made against a verdict, a path and buttons that the running
  // handler is about to change. Cancel, close and device events keep their meaning.
  bool RefusedInsideHandler(const platform::Message& message);

  LinkState& link_;
  platform::HidBus& bus_;
  platform::WindowSystem& window_;
  std::string appTitle_;
  ThreadStarter startThread_;

  platform::ControlsModel controls_;
  platform::Control& DevicePathList;
  platform::Control& DeviceNameCombo;
  std::string selectedDeviceName_;
  platform::Control& DeviceStatusEdit;
  int WindowIcon = kIconResource;

  std::array<platform::Control*, kCreatedControls.size()> created_{};
  std::optional<DialogPort> port_;
  bool ended_ = false;
  int handlersRunning_ = 0;  // Route's handlers on the stack, and the start-up scan
};

}  // namespace firmlink::ui
