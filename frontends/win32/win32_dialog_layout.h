// Where the dialog's controls go at a given DPI. Every rectangle follows the base units of the
// dialog font made for that DPI, as the dialog manager places the template's own controls, so the
// controls the program creates keep their places beside the template's at any scale.
#pragma once

#include "platform/win32/windows_api.h"

#include "platform/control.h"

namespace firmlink::frontends {

// A dialog font's base units in pixels: its average letter width and its height. A horizontal
// dialog unit is a quarter of the first, a vertical one an eighth of the second.
struct BaseUnits {
  int x = 0;
  int y = 0;
};

// The DPI the window is shown at: its monitor's where the system tells it per window (Windows 10
// 1607 and later), otherwise the screen's.
UINT WindowDpi(HWND window);

// Leaves DPI changes to the window's own handler: the dialog manager of Windows 10 1703 and later
// would otherwise move and re-font the template's controls a second time.
void TurnOffDialogManagerScaling(HWND dialog);

// The template's font at dpi; the caller owns it. Null when the system cannot make it.
HFONT MakeDialogFont(UINT dpi);

// The base units of font, measured as the dialog manager measures them.
BaseUnits MeasureBaseUnits(HFONT font);

// A control's rectangle in client pixels. Template controls are given in dialog units; the
// created ones in pixels of the 96-DPI dialog font (6 × 13 base units), and are scaled from it.
// Edges are converted, not sizes, so that neighbours that meet in one scale meet in every other.
RECT PlaceControl(const platform::ControlSpec& given, BaseUnits units);

// The client area that holds the whole template.
SIZE DialogClientSize(BaseUnits units);

// The largest size with the proportions of picture that fits in box.
SIZE FitInside(SIZE picture, SIZE box);

// A copy of bitmap at size, smoothed; the caller owns it. Null when it cannot be made.
HBITMAP ScaleBitmap(HBITMAP bitmap, SIZE size);

}  // namespace firmlink::frontends
