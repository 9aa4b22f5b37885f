#include "frontends/win32/win32_dialog_window.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace firmlink::frontends {
namespace {

// The template with platform::WS_VISIBLE taken out of the dialog's style: the window shows when the
// modal run starts, not when it is made. Empty when the program holds no template.
std::vector<DWORD> HiddenTemplate(HINSTANCE module) {
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(kDialogTemplateId), RT_DIALOG);
  HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) return {};
  const DWORD size = SizeofResource(module, found);
  // DWORDs, because the dialog manager wants the template aligned on them
  std::vector<DWORD> copy((size + sizeof(DWORD) - 1) / sizeof(DWORD));
  std::memcpy(copy.data(), bytes, size);
  auto* words = reinterpret_cast<WORD*>(copy.data());
  // the extended form begins with version 1 and 0xFFFF; its style follows the help id and the
  // extended style, while the plain form begins with the style
  const std::size_t styleAt = words[0] == 1 && words[1] == 0xFFFF ? 3 : 0;
  copy[styleAt] &= ~DWORD{platform::WS_VISIBLE};
  return copy;
}

const char* ClassOf(platform::ControlKind kind) {
  return kind == platform::ControlKind::kProgressBar ? PROGRESS_CLASSA : "EDIT";
}

bool IsPushButton(const platform::Control& control) {
  const std::uint32_t type = control.Spec().style & BS_TYPEMASK;
  return control.Kind() == platform::ControlKind::kButton &&
         (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
}

std::string TextOf(HWND window) {
  std::string text(static_cast<std::size_t>(GetWindowTextLengthA(window)) + 1, '\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextA(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

}  // namespace

Win32DialogWindow::Win32DialogWindow(ui::CFirmlinkDlg& dialog,
                                     platform::Win32WindowSystem& windowSystem)
    : dialog_(dialog), windowSystem_(windowSystem) {
  INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&classes);
  HINSTANCE module = GetModuleHandleA(nullptr);
  const std::vector<DWORD> hidden = HiddenTemplate(module);
  if (!hidden.empty()) {
    window_ = CreateDialogIndirectParamA(module, reinterpret_cast<LPCDLGTEMPLATEA>(hidden.data()),
                                         nullptr, &Win32DialogWindow::DialogProc,
                                         reinterpret_cast<LPARAM>(this));
  }
  if (window_ == nullptr) return;
  windowSystem_.SetWindow(window_);
  windowSystem_.Win32Loop().SetModalListeners([this] { Open(); },
                                              [this] { ShowWindow(window_, SW_HIDE); });
  windowSystem_.Win32Loop().SetEnterHandler([this] { PressEnter(); });
  dialog_.Controls().SetObserver(
      [this](const platform::Control& control, platform::ControlChange change) {
        Mirror(control, change);
      });
  MapTemplateControls();
  TurnOffDialogManagerScaling(window_);
  units_ = MeasureBaseUnits(Font());
  ApplyDpi(WindowDpi(window_));
  CreateNewControls();
}

Win32DialogWindow::~Win32DialogWindow() {
  if (window_ == nullptr) return;
  dialog_.Controls().SetObserver({});
  windowSystem_.Win32Loop().SetModalListeners({}, {});
  windowSystem_.Win32Loop().SetEnterHandler({});
  windowSystem_.SetWindow(nullptr);
  DestroyWindow(window_);
  if (font_ != nullptr) DeleteObject(font_);
  if (scaledLogo_ != nullptr) DeleteObject(scaledLogo_);
}

HWND Win32DialogWindow::WindowOf(const platform::Control& control) const {
  const auto found = windows_.find(&control);
  return found == windows_.end() ? nullptr : found->second;
}

const platform::Control* Win32DialogWindow::ControlOf(HWND shown) const {
  for (const auto& [control, window] : windows_) {
    if (window == shown) return control;
  }
  return nullptr;
}

void Win32DialogWindow::MapTemplateControls() {
  // the dialog manager makes the template's controls in template order, which is also the model's
  // order and the order of the dialog's children
  const std::deque<platform::Control>& controls = dialog_.Controls().Controls();
  HWND child = GetWindow(window_, GW_CHILD);
  for (; built_ < controls.size() && child != nullptr; ++built_) {
    const platform::Control& control = controls[built_];
    if (!control.Spec().inDialogUnits || GetDlgCtrlID(child) != control.Id()) break;
    Attach(control, child);
    child = GetWindow(child, GW_HWNDNEXT);
  }
}

void Win32DialogWindow::CreateNewControls() {
  const std::deque<platform::Control>& controls = dialog_.Controls().Controls();
  for (; built_ < controls.size(); ++built_) {
    const platform::Control& control = controls[built_];
    const platform::ControlSpec& spec = control.Spec();
    if (spec.inDialogUnits) continue;  // a template control the dialog manager did not make
    const RECT place = PlaceControl(spec, units_);
    HWND made = CreateWindowExA(
        spec.exStyle, ClassOf(spec.kind), spec.text.c_str(), spec.style, place.left, place.top,
        place.right - place.left, place.bottom - place.top, window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(spec.id)), GetModuleHandleA(nullptr), nullptr);
    if (made == nullptr) continue;
    // one font across the window reads better than the system font the controls would get
    SendMessageA(made, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), FALSE);
    Attach(control, made);
  }
}

HFONT Win32DialogWindow::Font() const {
  return font_ != nullptr ? font_
                          : reinterpret_cast<HFONT>(SendMessageA(window_, WM_GETFONT, 0, 0));
}

void Win32DialogWindow::ApplyDpi(UINT dpi) {
  HFONT font = MakeDialogFont(dpi);
  if (font == nullptr) return;  // the controls keep the font and places they have
  units_ = MeasureBaseUnits(font);
  for (const auto& [control, shown] : windows_) {
    const RECT place = PlaceControl(control->Spec(), units_);
    if (control->Kind() == platform::ControlKind::kPicture) {
      ShowLogo(shown, place);
      continue;
    }
    SendMessageA(shown, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SetWindowPos(shown, nullptr, place.left, place.top, place.right - place.left,
                 place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // the controls hold the new font before the old one goes
  if (font_ != nullptr) DeleteObject(font_);
  font_ = font;
  FitClientArea();
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void Win32DialogWindow::ShowLogo(HWND shown, const RECT& box) {
  if (logo_ == nullptr) {
    logo_ = reinterpret_cast<HBITMAP>(SendMessageA(shown, STM_GETIMAGE, IMAGE_BITMAP, 0));
  }
  BITMAP natural{};
  if (logo_ == nullptr || GetObjectA(logo_, sizeof natural, &natural) == 0) return;
  // the whole picture, undistorted, in the template's box
  const SIZE size =
      FitInside({natural.bmWidth, natural.bmHeight}, {box.right - box.left, box.bottom - box.top});
  HBITMAP scaled = nullptr;
  if (size.cx != natural.bmWidth || size.cy != natural.bmHeight) {
    scaled = ScaleBitmap(logo_, size);
    if (scaled == nullptr) return;
  }
  SendMessageA(shown, STM_SETIMAGE, IMAGE_BITMAP,
               reinterpret_cast<LPARAM>(scaled != nullptr ? scaled : logo_));
  if (scaledLogo_ != nullptr) DeleteObject(scaledLogo_);
  scaledLogo_ = scaled;
  // the control keeps its size when its picture changes (SS_REALSIZEIMAGE)
  SetWindowPos(shown, nullptr, box.left, box.top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32DialogWindow::FitClientArea() {
  const SIZE client = DialogClientSize(units_);
  RECT outer{};
  RECT inner{};
  GetWindowRect(window_, &outer);
  GetClientRect(window_, &inner);
  // the frame stays as the system draws it at this DPI
  const LONG width = client.cx + (outer.right - outer.left) - inner.right;
  const LONG height = client.cy + (outer.bottom - outer.top) - inner.bottom;
  SetWindowPos(window_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32DialogWindow::Attach(const platform::Control& control, HWND shown) {
  windows_.emplace(&control, shown);
  // watched for the focus it gets, whoever moves it
  SetWindowSubclass(shown, &Win32DialogWindow::ControlProc, 0, reinterpret_cast<DWORD_PTR>(this));
  ShowAll(control, shown);
}

void Win32DialogWindow::Mirror(const platform::Control& control, platform::ControlChange change) {
  CreateNewControls();
  if (change == platform::ControlChange::kDefaultLook) return ShowDefaultLook();
  if (HWND shown = WindowOf(control)) ShowChange(control, change, shown);
}

void Win32DialogWindow::ShowAll(const platform::Control& control, HWND shown) {
  if (control.Kind() != platform::ControlKind::kPicture)
    ShowChange(control, platform::ControlChange::kText, shown);
  ShowChange(control, platform::ControlChange::kEnabled, shown);
  if (control.Kind() == platform::ControlKind::kProgressBar) {
    ShowChange(control, platform::ControlChange::kProgress, shown);
  }
  if (!control.Items().empty()) ShowChange(control, platform::ControlChange::kItems, shown);
}

void Win32DialogWindow::ShowChange(const platform::Control& control, platform::ControlChange change,
                                   HWND shown) {
  switch (change) {
    case platform::ControlChange::kText:
      if (copying_ == &control) return;
      copying_ = &control;
      SetWindowTextA(shown, control.Text().c_str());
      copying_ = nullptr;
      return;
    case platform::ControlChange::kEnabled:
      EnableWindow(shown, control.Enabled() ? TRUE : FALSE);
      return;
    case platform::ControlChange::kFocus:
      // before the window shows, Open gives the focus
      if (IsWindowVisible(window_)) SetFocus(shown);
      return;
    case platform::ControlChange::kProgress: {
      const platform::ProgressState& progress = control.Progress();
      SendMessageA(shown, PBM_SETRANGE32, static_cast<WPARAM>(progress.min), progress.max);
      SendMessageA(shown, PBM_SETSTEP, static_cast<WPARAM>(progress.step), 0);
      SendMessageA(shown, PBM_SETPOS, static_cast<WPARAM>(progress.pos), 0);
      return;
    }
    case platform::ControlChange::kItems: {
      // inserted at their places, since the model has sorted them already
      const bool combo = control.Kind() == platform::ControlKind::kComboBox;
      SendMessageA(shown, combo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
      for (std::size_t i = 0; i < control.Items().size(); ++i) {
        SendMessageA(shown, combo ? CB_INSERTSTRING : LB_INSERTSTRING, i,
                     reinterpret_cast<LPARAM>(control.Items()[i].c_str()));
      }
      SendMessageA(shown, combo ? CB_SETCURSEL : LB_SETCURSEL,
                   static_cast<WPARAM>(control.Selection()), 0);
      if (combo && control.Selection() < 0) SetWindowTextA(shown, control.Text().c_str());
      return;
    }
    case platform::ControlChange::kDefaultLook:
      return ShowDefaultLook();
  }
}

void Win32DialogWindow::ShowDefaultLook() {
  const platform::Control* look = dialog_.Controls().DefaultLook();
  for (const auto& [control, shown] : windows_) {
    if (!IsPushButton(*control)) continue;
    SendMessageA(shown, BM_SETSTYLE, control == look ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
  }
}

void Win32DialogWindow::Open() {
  CreateNewControls();
  ShowDefaultLook();
  ShowWindow(window_, SW_SHOW);
  SetForegroundWindow(window_);
  if (const platform::Control* focus = dialog_.Controls().Focus()) {
    if (HWND shown = WindowOf(*focus)) SetFocus(shown);
  }
  // start-up's busy pointer lasts until the window shows
  windowSystem_.SetBusyPointer(false);
}

void Win32DialogWindow::Send(const platform::Message& message) const {
  windowSystem_.Win32Loop().Dispatch(message);
}

INT_PTR CALLBACK Win32DialogWindow::DialogProc(HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrA(window, DWLP_USER, lParam);
    return FALSE;  // the model says which control has the focus
  }
  auto* self = reinterpret_cast<Win32DialogWindow*>(GetWindowLongPtrA(window, DWLP_USER));
  return self != nullptr ? self->Handle(message, wParam, lParam) : FALSE;
}

LRESULT CALLBACK Win32DialogWindow::ControlProc(HWND control, UINT message, WPARAM wParam,
                                                LPARAM lParam, UINT_PTR, DWORD_PTR self) {
  if (message == WM_SETFOCUS) reinterpret_cast<Win32DialogWindow*>(self)->FollowFocus(control);
  if (message == WM_NCDESTROY) RemoveWindowSubclass(control, &Win32DialogWindow::ControlProc, 0);
  return DefSubclassProc(control, message, wParam, lParam);
}

INT_PTR Win32DialogWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      OnCommand(wParam, lParam);
      return TRUE;
    case WM_SYSCOMMAND: {
      const auto command = static_cast<std::uint32_t>(wParam & 0xFFF0);
      Send({platform::MessageKind::kSysCommand, 0, command, 0});
      // the dialog's own close handling stands in for the platform's; the rest (minimise, move)
      // is the platform's
      return command == platform::SC_CLOSE ? TRUE : FALSE;
    }
    case WM_CLOSE:
      Send({platform::MessageKind::kClose});
      return TRUE;
    case WM_DEVICECHANGE: {
      const auto event = static_cast<std::uint32_t>(wParam);
      std::uint32_t deviceType = 0;
      // the header is only there for these two events
      if ((event == platform::DBT_DEVICEARRIVAL || event == platform::DBT_DEVICEREMOVECOMPLETE) &&
          lParam != 0) {
        deviceType = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam)->dbch_devicetype;
      }
      Send(platform::Message::DeviceChange(event, deviceType));
      SetWindowLongPtrA(window_, DWLP_MSGRESULT, TRUE);
      return TRUE;
    }
    case WM_DPICHANGED: {
      // the system's rectangle keeps the window where it was on the screen; the font then says
      // how large its client area must be
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      ApplyDpi(HIWORD(wParam));
      SetWindowLongPtrA(window_, DWLP_MSGRESULT, 0);
      return TRUE;
    }
    case WM_PAINT:
      if (!IsIconic(window_)) return FALSE;
      PaintMinimised();
      return TRUE;
    case WM_SETCURSOR:
      if (!windowSystem_.Busy()) return FALSE;
      SetCursor(LoadCursorA(nullptr, IDC_WAIT));
      SetWindowLongPtrA(window_, DWLP_MSGRESULT, TRUE);
      return TRUE;
    default:
      return FALSE;
  }
}

void Win32DialogWindow::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  const std::uint32_t code = HIWORD(wParam);
  auto* from = reinterpret_cast<HWND>(lParam);
  // Enter sends the default command with the path field (id 1) as its sender, but with code 0
  if (code == EN_CHANGE && from != nullptr &&
      from == WindowOf(dialog_.Created(ui::Created::kPathEdit))) {
    return WriteBackPath(from);
  }
  Send(platform::Message::Command(id, code));
}

void Win32DialogWindow::PressEnter() {
  // Taken from the dialog manager, which lets a multi-line edit hand Enter on to the control with
  // the default id, the path field (id 1), which hands it on to itself for ever. The model
  // follows the focus, so Enter acts as in every other window.
  Send(dialog_.Controls().EnterCommand());
}

void Win32DialogWindow::FollowFocus(HWND now) {
  // the user's own moves (Tab, clicks) reach the model, or its next move there would be lost
  if (const platform::Control* control = ControlOf(now))
    dialog_.Controls().FocusMovedByUser(*control);
}

void Win32DialogWindow::WriteBackPath(HWND edit) {
  // the path field is the one control the user types into: OnOK reads its text from the model
  platform::Control& path = dialog_.Created(ui::Created::kPathEdit);
  if (copying_ == &path) return;
  copying_ = &path;
  path.SetText(TextOf(edit));
  copying_ = nullptr;
}

void Win32DialogWindow::PaintMinimised() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window_, &paint);
  SendMessageA(window_, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  RECT client;
  GetClientRect(window_, &client);
  const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
  if (windowSystem_.BigIcon() != nullptr) DrawIcon(dc, x, y, windowSystem_.BigIcon());
  EndPaint(window_, &paint);
}

}  // namespace firmlink::frontends
