// Dialog units to pixels with the base units of the template's font, rounded as the platform's
// dialog manager rounds them.
#pragma once

#include "platform/control.h"

namespace firmlink::frontends {

// An 8-point MS Sans Serif at 96 dpi: the classic 6 × 13 pixels. A horizontal dialog unit is a
// quarter of the base width, a vertical one an eighth of the base height.
inline constexpr int kBaseUnitX = 6;
inline constexpr int kBaseUnitY = 13;

// value × numerator / denominator, halves rounded away from zero; non-negative values only.
constexpr int ScaleRounded(int value, int numerator, int denominator) {
  return (2 * value * numerator + denominator) / (2 * denominator);
}

constexpr int DialogUnitsToPixelsX(int units) {
  return ScaleRounded(units, kBaseUnitX, 4);
}
constexpr int DialogUnitsToPixelsY(int units) {
  return ScaleRounded(units, kBaseUnitY, 8);
}

// A control's rectangle in pixels of the client area. Edges are converted, not sizes, so that
// neighbours that meet in dialog units meet in pixels too.
constexpr platform::Rect ToPixels(const platform::ControlSpec& spec) {
  const platform::Rect& r = spec.rect;
  if (!spec.inDialogUnits) return r;
  const int left = DialogUnitsToPixelsX(r.x);
  const int top = DialogUnitsToPixelsY(r.y);
  return {left, top, DialogUnitsToPixelsX(r.x + r.width) - left,
          DialogUnitsToPixelsY(r.y + r.height) - top};
}

}  // namespace firmlink::frontends
