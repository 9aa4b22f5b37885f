#include "platform/win32/win32_window_system.h"

#include <commdlg.h>

#include <array>
#include <utility>

namespace firmlink::platform {

void Win32WindowSystem::ShowWarningBox(const std::string& text, const std::string& caption) {
  // before the window shows (a start-up failure, the scan inside the initialisation) the box
  // stands alone: a hidden owner would hide it from the task bar
  HWND owner = window_ != nullptr && IsWindowVisible(window_) ? window_ : nullptr;
  MessageBoxA(owner, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
}

std::optional<std::string> Win32WindowSystem::ShowFileOpenDialog(const std::string& title,
                                                                 const std::string& filterName,
                                                                 const std::string& pattern) {
  if (nextAnswer_) return std::exchange(nextAnswer_, std::nullopt);
  // pairs of name and pattern, each ended by a zero, the list by one more
  std::string filter = filterName;
  filter.push_back('\0');
  filter += pattern;
  filter.push_back('\0');
  std::array<char, MAX_PATH> file{};
  OPENFILENAMEA dialog{};
  dialog.lStructSize = sizeof dialog;
  // owned, the file dialog disables the window while it is open: no click, key or second Browse
  // reaches the dialog's handlers nested inside it
  dialog.hwndOwner = window_;
  dialog.lpstrFilter = filter.c_str();
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  // the empty name is the initial folder: the platform's default folder applies
  dialog.lpstrInitialDir = file.data();
  dialog.lpstrTitle = title.c_str();
  dialog.Flags = OFN_HIDEREADONLY | OFN_EXPLORER;
  dialog.lpstrDefExt = "*.*";
  if (!GetOpenFileNameA(&dialog)) return std::nullopt;
  return std::string(file.data());
}

void Win32WindowSystem::Beep(BeepKind kind) {
  MessageBeep(kind == BeepKind::kError ? MB_ICONERROR : MB_OK);
}

void Win32WindowSystem::SetBusyPointer(bool busy) {
  // the window keeps showing the wait pointer on WM_SETCURSOR while busy_ holds
  busy_ = busy;
  SetCursor(LoadCursorA(nullptr, busy ? IDC_WAIT : IDC_ARROW));
}

void Win32WindowSystem::SetBigIcon(int resourceId) {
  // the resource's image made for the system's big-icon size, not merely its first one; a shared
  // icon is never freed
  HICON icon =
      static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(resourceId),
                                    IMAGE_ICON, 0, 0, LR_SHARED | LR_DEFAULTSIZE));
  if (icon == nullptr) return;
  bigIcon_ = icon;
  if (window_ != nullptr)
    SendMessageA(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
}

void Win32WindowSystem::ShowFocusCues() {
  if (window_ != nullptr) {
    SendMessageA(window_, WM_UPDATEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
  }
}

void Win32WindowSystem::Sleep(int milliseconds) {
  ::Sleep(static_cast<DWORD>(milliseconds));
}

void Win32WindowSystem::SetWindow(HWND window) {
  window_ = window;
  loop_.SetDialogWindow(window);
  if (window_ != nullptr && bigIcon_ != nullptr) {
    SendMessageA(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
  }
}

}  // namespace firmlink::platform
