// window_probe.exe: looks at another program's dialog from outside, and uses it, as a person
// would. It waits for the top-level window with the caption, then takes the steps in the order
// given: wait until one of its controls shows a text (and print every control: id, class, text),
// save the window's pixels as a BMP, ask it to close, click a control, type, press Enter or Esc,
// wait for a window the dialog owns (a file dialog) and find the dialog disabled under it, wait
// until the window is gone, or check its layout: every visible control inside the client area
// (but the ids listed, which the template itself puts beyond it), no two overlapping, and every
// label's text fitting it in the dialog font at the screen's DPI, which it prints.
// Usage: window_probe CAPTION [--seconds N] STEP...
//   STEP: --until TEXT | --shot FILE.bmp | --close | --click ID | --type TEXT | --key enter|esc
//         | --owned | --gone | --layout ID[,ID...]
// Exits 0 when every step happened, 1 otherwise.
#include "platform/win32/windows_api.h"

#include "frontends/win32/win32_dialog_layout.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Step {
  std::string verb;  // the option without its dashes
  std::string value;
};

struct Options {
  std::string caption;
  int seconds = 120;
  std::vector<Step> steps;
};

// Asked of the control itself: GetWindowText gives only the caption of another process's window.
std::string TextOf(HWND window) {
  constexpr UINT kPatienceMs = 5000;
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kPatienceMs, &length))
    return {};
  std::vector<char> text(length + 1);
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                           SMTO_ABORTIFHUNG, kPatienceMs, &copied))
    return {};
  return std::string(text.data(), copied);
}

std::vector<HWND> Controls(HWND dialog) {
  std::vector<HWND> controls;
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM into) {
        reinterpret_cast<std::vector<HWND>*>(into)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&controls));
  return controls;
}

bool Shows(HWND dialog, const std::string& text) {
  for (HWND control : Controls(dialog)) {
    if (TextOf(control).find(text) != std::string::npos) return true;
  }
  return false;
}

void Print(HWND dialog) {
  for (HWND control : Controls(dialog)) {
    char kind[64] = {};
    GetClassNameA(control, kind, sizeof kind);
    std::printf("%d\t%s\t%s\n", GetDlgCtrlID(control), kind, TextOf(control).c_str());
  }
  std::fflush(stdout);
}

template <typename T>
void Put(std::ofstream& out, T value) {
  out.write(reinterpret_cast<const char*>(&value), sizeof value);
}

// The window's rectangle as the screen shows it, bottom row first as BMP files keep it.
bool SaveShot(HWND dialog, const std::string& path) {
  SetForegroundWindow(dialog);
  RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  RECT rect{};
  if (!GetWindowRect(dialog, &rect)) return false;
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return false;

  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool saved = false;
  if (bitmap != nullptr) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    GdiFlush();
    const auto rowBytes = static_cast<std::uint32_t>((width * 3 + 3) / 4 * 4);
    const std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(height);
    const std::uint32_t offset = 14 + sizeof info.bmiHeader;
    std::ofstream out(path, std::ios::binary);
    out.write("BM", 2);
    Put(out, offset + imageBytes);
    Put(out, std::uint32_t{0});
    Put(out, offset);
    Put(out, info.bmiHeader);
    out.write(static_cast<const char*>(bits), imageBytes);
    saved = static_cast<bool>(out);
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return saved;
}

// Keyboard and mouse input as the devices give it: it goes to the window with the focus.
void PressKey(WORD key) {
  INPUT input[2] = {};
  for (INPUT& event : input) {
    event.type = INPUT_KEYBOARD;
    event.ki.wVk = key;
    event.ki.wScan = static_cast<WORD>(MapVirtualKeyA(key, MAPVK_VK_TO_VSC));
  }
  input[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, input, sizeof(INPUT));
}

void Type(const std::string& text) {
  for (const char c : text) {
    INPUT input[2] = {};
    for (INPUT& event : input) {
      event.type = INPUT_KEYBOARD;
      event.ki.wScan = static_cast<WORD>(static_cast<unsigned char>(c));
      event.ki.dwFlags = KEYEVENTF_UNICODE;
    }
    input[1].ki.dwFlags |= KEYEVENTF_KEYUP;
    SendInput(2, input, sizeof(INPUT));
  }
}

bool Click(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  RECT rect{};
  if (control == nullptr || !GetWindowRect(control, &rect)) return false;
  SetForegroundWindow(dialog);
  // absolute positions run from 0 to 65535 across the screen
  const auto scale = [](LONG at, int size) {
    return static_cast<LONG>(static_cast<long long>(at) * 65535 / (size - 1));
  };
  INPUT input[3] = {};
  for (INPUT& event : input) {
    event.type = INPUT_MOUSE;
    event.mi.dx = scale((rect.left + rect.right) / 2, GetSystemMetrics(SM_CXSCREEN));
    event.mi.dy = scale((rect.top + rect.bottom) / 2, GetSystemMetrics(SM_CYSCREEN));
    event.mi.dwFlags = MOUSEEVENTF_ABSOLUTE;
  }
  input[0].mi.dwFlags |= MOUSEEVENTF_MOVE;
  input[1].mi.dwFlags |= MOUSEEVENTF_LEFTDOWN;
  input[2].mi.dwFlags |= MOUSEEVENTF_LEFTUP;
  return SendInput(3, input, sizeof(INPUT)) == 3;
}

// A visible top-level window that the dialog owns, if any.
HWND OwnedWindow(HWND dialog) {
  struct Search {
    HWND owner;
    HWND found;
  } search{dialog, nullptr};
  EnumWindows(
      [](HWND window, LPARAM into) {
        auto* s = reinterpret_cast<Search*>(into);
        if (IsWindowVisible(window) && GetWindow(window, GW_OWNER) == s->owner) {
          s->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

RECT ClientRectOf(HWND control, HWND dialog) {
  RECT rect{};
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

bool Listed(const std::string& ids, int id) {
  return ("," + ids + ",").find("," + std::to_string(id) + ",") != std::string::npos;
}

bool IsLabel(HWND control) {
  char kind[16] = {};
  GetClassNameA(control, kind, sizeof kind);
  const auto style = static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE));
  return _stricmp(kind, "Static") == 0 && (style & static_cast<DWORD>(SS_TYPEMASK)) != SS_BITMAP &&
         !TextOf(control).empty();
}

// Prints one line per fault; true when there is none.
bool CheckLayout(HWND dialog, const std::string& outside) {
  std::vector<HWND> visible;
  for (HWND control : Controls(dialog)) {
    if (IsWindowVisible(control)) visible.push_back(control);
  }
  RECT client{};
  GetClientRect(dialog, &client);
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  std::printf("dpi %d, client area %ldx%ld\n", dpi, client.right, client.bottom);
  // another process's font cannot be selected here: this is the one the program makes
  HFONT font = firmlink::frontends::MakeDialogFont(static_cast<UINT>(dpi));
  HGDIOBJ old = SelectObject(screen, font);
  bool good = true;
  for (std::size_t i = 0; i < visible.size(); ++i) {
    const int id = GetDlgCtrlID(visible[i]);
    const RECT rect = ClientRectOf(visible[i], dialog);
    RECT part{};
    IntersectRect(&part, &rect, &client);
    if (!Listed(outside, id) && !EqualRect(&part, &rect)) {
      std::printf("control %d (%ld,%ld)-(%ld,%ld) leaves the client area\n", id, rect.left,
                  rect.top, rect.right, rect.bottom);
      good = false;
    }
    for (std::size_t j = i + 1; j < visible.size(); ++j) {
      const RECT other = ClientRectOf(visible[j], dialog);
      if (IntersectRect(&part, &rect, &other)) {
        std::printf("control %d overlaps control %d\n", id, GetDlgCtrlID(visible[j]));
        good = false;
      }
    }
    if (!IsLabel(visible[i])) continue;
    const std::string text = TextOf(visible[i]);
    RECT needed{};
    DrawTextA(screen, text.c_str(), static_cast<int>(text.size()), &needed,
              DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS);
    RECT room{};
    GetClientRect(visible[i], &room);
    if (needed.right > room.right || needed.bottom > room.bottom) {
      std::printf("label \"%s\" needs %ldx%ld and has %ldx%ld\n", text.c_str(), needed.right,
                  needed.bottom, room.right, room.bottom);
      good = false;
    }
  }
  SelectObject(screen, old);
  DeleteObject(font);
  ReleaseDC(nullptr, screen);
  std::fflush(stdout);
  return good;
}

bool Parse(int argc, char** argv, Options& options) {
  if (argc < 2) return false;
  options.caption = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string flag = argv[i];
    const bool hasValue = i + 1 < argc;
    if (flag == "--seconds" && hasValue) {
      options.seconds = std::atoi(argv[++i]);
    } else if ((flag == "--until" || flag == "--shot" || flag == "--click" || flag == "--type" ||
                flag == "--key" || flag == "--layout") &&
               hasValue) {
      options.steps.push_back({flag.substr(2), argv[++i]});
    } else if (flag == "--close" || flag == "--gone" || flag == "--owned") {
      options.steps.push_back({flag.substr(2), {}});
    } else {
      return false;
    }
  }
  return true;
}

// Another process's window can only be watched: there is nothing to wait on but its state.
template <typename Test>
bool WaitFor(int seconds, Test test) {
  for (int i = 0; i < seconds * 10; ++i) {
    if (test()) return true;
    Sleep(100);
  }
  return test();
}

// Takes one step; false, with a line on standard error, when it did not happen.
bool Take(HWND dialog, const Step& step, int seconds) {
  const std::string& value = step.value;
  if (step.verb == "until") {
    const bool shown = WaitFor(seconds, [&] { return Shows(dialog, value); });
    Print(dialog);
    if (!shown) std::fprintf(stderr, "window_probe: no control showed \"%s\"\n", value.c_str());
    return shown;
  }
  if (step.verb == "shot") {
    if (SaveShot(dialog, value)) return true;
    std::fprintf(stderr, "window_probe: cannot save %s\n", value.c_str());
    return false;
  }
  if (step.verb == "layout") {
    if (CheckLayout(dialog, value)) return true;
    std::fprintf(stderr, "window_probe: the controls are not laid out side by side\n");
    return false;
  }
  if (step.verb == "close") return PostMessageA(dialog, WM_CLOSE, 0, 0) != FALSE;
  if (step.verb == "click") {
    if (Click(dialog, std::atoi(value.c_str()))) return true;
    std::fprintf(stderr, "window_probe: cannot click control %s\n", value.c_str());
    return false;
  }
  if (step.verb == "type") {
    Type(value);
    return true;
  }
  if (step.verb == "key") {
    if (value != "enter" && value != "esc") return false;
    PressKey(value == "enter" ? VK_RETURN : VK_ESCAPE);
    return true;
  }
  if (step.verb == "owned") {
    // a modal window with an owner disables it: the user's clicks and keys reach only the modal one
    if (!WaitFor(seconds, [&] { return OwnedWindow(dialog) != nullptr; })) {
      std::fprintf(stderr, "window_probe: no window owned by the dialog appeared\n");
      return false;
    }
    if (IsWindowEnabled(dialog)) {
      std::fprintf(stderr, "window_probe: the dialog stays enabled under the window it owns\n");
      return false;
    }
    return true;
  }
  // gone: the window closed
  if (WaitFor(seconds, [&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); })) return true;
  std::fprintf(stderr, "window_probe: the window did not close\n");
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!Parse(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: window_probe CAPTION [--seconds N] [--until TEXT] [--shot FILE.bmp] "
                 "[--close] [--click ID] [--type TEXT] [--key enter|esc] [--owned] [--gone] "
                 "[--layout ID,...]...\n");
    return 2;
  }
  // the dialog's own pixels, not a 96-DPI program's view of them
  SetProcessDPIAware();
  HWND dialog = nullptr;
  WaitFor(options.seconds, [&] {
    dialog = FindWindowA(nullptr, options.caption.c_str());
    return dialog != nullptr && IsWindowVisible(dialog);
  });
  if (dialog == nullptr || !IsWindowVisible(dialog)) {
    std::fprintf(stderr, "window_probe: no window \"%s\" appeared\n", options.caption.c_str());
    return 1;
  }
  for (const Step& step : options.steps) {
    if (!Take(dialog, step, options.seconds)) return 1;
  }
  return 0;
}
