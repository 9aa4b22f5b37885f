// Text colours that every reader can make out: the platform's palette, with each text colour
// moved just far enough from its background for a contrast of at least 4.5:1 (WCAG).
#pragma once

#include <QColor>
#include <QPalette>

namespace firmlink::frontends {

inline constexpr double kReadableContrast = 4.5;

// (lighter + 0.05) / (darker + 0.05) of the colours' relative luminances, from 1 to 21.
double ContrastRatio(const QColor& a, const QColor& b);

// The palette with every text role readable on every background role it can be drawn on, in
// every colour group: greyed texts stay grey, only darker (or lighter on a dark palette).
QPalette ReadablePalette(QPalette palette);

}  // namespace firmlink::frontends
