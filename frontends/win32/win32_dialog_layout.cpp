#include "frontends/win32/win32_dialog_layout.h"

#include <string>

#include "ui/control_table.h"

namespace firmlink::frontends {
namespace {

// Looked up, not linked: the program also starts on Windows versions without it.
template <typename Function>
Function User32Function(const char* name) {
  HMODULE user = GetModuleHandleA("user32.dll");
  FARPROC found = user != nullptr ? GetProcAddress(user, name) : nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(found));
}

}  // namespace

UINT WindowDpi(HWND window) {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  if (auto perWindow = User32Function<GetDpiForWindowFunction>("GetDpiForWindow")) {
    if (const UINT dpi = perWindow(window); dpi != 0) return dpi;
  }
  HDC screen = GetDC(window);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(window, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

void TurnOffDialogManagerScaling(HWND dialog) {
  using SetBehaviourFunction =
      BOOL(WINAPI*)(HWND, DIALOG_DPI_CHANGE_BEHAVIORS, DIALOG_DPI_CHANGE_BEHAVIORS);
  if (auto set = User32Function<SetBehaviourFunction>("SetDialogDpiChangeBehavior"))
    set(dialog, DDC_DISABLE_ALL, DDC_DISABLE_ALL);
}

HFONT MakeDialogFont(UINT dpi) {
  // as the dialog manager makes a template's font, so that at the system's DPI both are the same
  const int height = -MulDiv(ui::kDialogFontPoints, static_cast<int>(dpi), 72);
  const std::string face(ui::kDialogFont);
  return CreateFontA(height, 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FF_DONTCARE,
                     face.c_str());
}

BaseUnits MeasureBaseUnits(HFONT font) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  HDC screen = GetDC(nullptr);
  HGDIOBJ old = SelectObject(screen, font);
  TEXTMETRICA metrics{};
  GetTextMetricsA(screen, &metrics);
  SIZE letters{};
  GetTextExtentPoint32A(screen, kLetters, sizeof kLetters - 1, &letters);
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
  // the mean letter width, rounded, as the dialog manager takes it
  return {static_cast<int>((letters.cx / 26 + 1) / 2), static_cast<int>(metrics.tmHeight)};
}

RECT PlaceControl(const platform::ControlSpec& given, BaseUnits units) {
  // per base unit: 4 × 8 dialog units, or 6 × 13 pixels of the 96-DPI font
  const int perX = given.inDialogUnits ? 4 : 6;
  const int perY = given.inDialogUnits ? 8 : 13;
  const platform::Rect& r = given.rect;
  return {MulDiv(r.x, units.x, perX), MulDiv(r.y, units.y, perY),
          MulDiv(r.x + r.width, units.x, perX), MulDiv(r.y + r.height, units.y, perY)};
}

SIZE DialogClientSize(BaseUnits units) {
  return {MulDiv(ui::kDialogWidthDu, units.x, 4), MulDiv(ui::kDialogHeightDu, units.y, 8)};
}

SIZE FitInside(SIZE picture, SIZE box) {
  if (picture.cx <= 0 || picture.cy <= 0) return {0, 0};
  if (static_cast<long long>(box.cx) * picture.cy <= static_cast<long long>(box.cy) * picture.cx)
    return {box.cx, MulDiv(picture.cy, box.cx, picture.cx)};
  return {MulDiv(picture.cx, box.cy, picture.cy), box.cy};
}

HBITMAP ScaleBitmap(HBITMAP bitmap, SIZE size) {
  BITMAP from{};
  if (GetObjectA(bitmap, sizeof from, &from) == 0 || size.cx <= 0 || size.cy <= 0) return nullptr;
  // 24 bits: a picture control of common controls 6 treats a 32-bit bitmap as one with alpha
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = size.cx;
  info.bmiHeader.biHeight = -size.cy;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP scaled = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC source = CreateCompatibleDC(screen);
  HDC target = CreateCompatibleDC(screen);
  if (scaled != nullptr) {
    HGDIOBJ oldSource = SelectObject(source, bitmap);
    HGDIOBJ oldTarget = SelectObject(target, scaled);
    // blends the pixels it stretches over, where the default mode repeats them
    SetStretchBltMode(target, HALFTONE);
    SetBrushOrgEx(target, 0, 0, nullptr);
    StretchBlt(target, 0, 0, size.cx, size.cy, source, 0, 0, from.bmWidth, from.bmHeight, SRCCOPY);
    SelectObject(target, oldTarget);
    SelectObject(source, oldSource);
  }
  DeleteDC(target);
  DeleteDC(source);
  ReleaseDC(nullptr, screen);
  return scaled;
}

}  // namespace firmlink::frontends
