// window_probe.exe: looks at another program's dialog from outside, as a person would. It waits
// for the top-level window with the caption, optionally until one of its controls shows a text,
// prints every control (id, class, text), saves the window's pixels as a BMP and asks it to close.
// Usage: window_probe CAPTION [--until TEXT] [--shot FILE.bmp] [--close] [--seconds N]
// Exits 0 when everything asked for happened, 1 otherwise.
#include "platform/win32/windows_api.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Options {
  std::string caption;
  std::string until;
  std::string shot;
  bool close = false;
  int seconds = 120;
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

bool Parse(int argc, char** argv, Options& options) {
  if (argc < 2) return false;
  options.caption = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string flag = argv[i];
    const bool hasValue = i + 1 < argc;
    if (flag == "--until" && hasValue) {
      options.until = argv[++i];
    } else if (flag == "--shot" && hasValue) {
      options.shot = argv[++i];
    } else if (flag == "--seconds" && hasValue) {
      options.seconds = std::atoi(argv[++i]);
    } else if (flag == "--close") {
      options.close = true;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!Parse(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: window_probe CAPTION [--until TEXT] [--shot FILE.bmp] [--close] "
                 "[--seconds N]\n");
    return 2;
  }
  // another process's window can only be watched: there is nothing to wait on but its state
  const int tenths = options.seconds * 10;
  HWND dialog = nullptr;
  for (int i = 0; i < tenths && dialog == nullptr; ++i) {
    dialog = FindWindowA(nullptr, options.caption.c_str());
    if (dialog == nullptr || !IsWindowVisible(dialog)) {
      dialog = nullptr;
      Sleep(100);
    }
  }
  if (dialog == nullptr) {
    std::fprintf(stderr, "window_probe: no window \"%s\" appeared\n", options.caption.c_str());
    return 1;
  }
  bool shown = options.until.empty();
  for (int i = 0; i < tenths && !shown; ++i) {
    shown = Shows(dialog, options.until);
    if (!shown) Sleep(100);
  }
  Print(dialog);
  if (!shown) {
    std::fprintf(stderr, "window_probe: no control showed \"%s\"\n", options.until.c_str());
    return 1;
  }
  if (!options.shot.empty() && !SaveShot(dialog, options.shot)) {
    std::fprintf(stderr, "window_probe: cannot save %s\n", options.shot.c_str());
    return 1;
  }
  if (options.close) PostMessageA(dialog, WM_CLOSE, 0, 0);
  return 0;
}
