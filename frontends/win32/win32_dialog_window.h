// Win32DialogWindow: the dialog's real window, made from dialog template 102 with the five created
// controls added by CreateWindowEx. It mirrors the dialog's controls model onto the controls and
// turns commands, Enter, the close requests, device changes, the user's edits of the path field
// and the user's focus moves into the dialog's messages and model changes; the platform never
// ends it by itself.
#pragma once

#include "platform/win32/windows_api.h"

#include <cstddef>
#include <unordered_map>

#include "frontends/win32/win32_dialog_layout.h"
#include "platform/controls_model.h"
#include "platform/win32/win32_window_system.h"
#include "ui/firmlink_dlg.h"

namespace firmlink::frontends {

// The dialog template's resource id.
inline constexpr int kDialogTemplateId = 102;

class Win32DialogWindow {
 public:
  // Attaches to a dialog before its modal run: makes the window hidden, observes the dialog's
  // controls, shows the window when the run starts and hides it when the run ends. The template
  // must be linked into the program.
  Win32DialogWindow(ui::CFirmlinkDlg& dialog, platform::Win32WindowSystem& windowSystem);
  ~Win32DialogWindow();
  Win32DialogWindow(const Win32DialogWindow&) = delete;
  Win32DialogWindow& operator=(const Win32DialogWindow&) = delete;

  // Null when the template could not be made into a window.
  HWND Window() const { return window_; }
  // The window that shows the control; null for none.
  HWND WindowOf(const platform::Control& control) const;
  // Shows the window and gives the model's focused control the focus; the modal run's start
  // calls it.
  void Open();

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK ControlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR id, DWORD_PTR self);
  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void OnCommand(WPARAM wParam, LPARAM lParam);
  void WriteBackPath(HWND edit);
  void PressEnter();
  void FollowFocus(HWND now);
  // The control the window shows; null for none.
  const platform::Control* ControlOf(HWND shown) const;
  void PaintMinimised();

  void MapTemplateControls();
  void CreateNewControls();
  // The controls' font: the one made for the window's DPI, or the template's when none could be.
  HFONT Font() const;
  // Makes the dialog font for dpi and gives every control its font and its place in it.
  void ApplyDpi(UINT dpi);
  void ShowLogo(HWND shown, const RECT& box);
  void FitClientArea();
  void Attach(const platform::Control& control, HWND shown);
  void Mirror(const platform::Control& control, platform::ControlChange change);
  void ShowAll(const platform::Control& control, HWND shown);
  void ShowChange(const platform::Control& control, platform::ControlChange change, HWND shown);
  void ShowDefaultLook();
  void Send(const platform::Message& message) const;

  ui::CFirmlinkDlg& dialog_;
  platform::Win32WindowSystem& windowSystem_;
  HWND window_ = nullptr;
  std::size_t built_ = 0;  // controls of the model that have a window
  std::unordered_map<const platform::Control*, HWND> windows_;
  HFONT font_ = nullptr;          // owned; the controls' font at the window's DPI
  BaseUnits units_;               // of Font()
  HBITMAP logo_ = nullptr;        // the resource's, at 96 DPI; the picture control's own
  HBITMAP scaledLogo_ = nullptr;  // owned; null while the logo is shown at its own size
  // The control whose text is being copied between model and window: its echo is ignored.
  const platform::Control* copying_ = nullptr;
};

}  // namespace firmlink::frontends
