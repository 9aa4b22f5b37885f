#include "frontends/qt/readable_palette.h"

#include <algorithm>
#include <cmath>

namespace firmlink::frontends {
namespace {

double Linear(int channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& colour) {
  const QColor rgb = colour.toRgb();
  return 0.2126 * Linear(rgb.red()) + 0.7152 * Linear(rgb.green()) + 0.0722 * Linear(rgb.blue());
}

QColor Mix(const QColor& from, const QColor& to, double share) {
  const auto channel = [share](int a, int b) {
    return static_cast<int>(std::lround(a + (b - a) * share));
  };
  return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                channel(from.blue(), to.blue()), from.alpha());
}

// The colour moved the least toward black or white, whichever contrasts more with the other
// colour, that is readable with it; black or white itself where nothing nearer is.
QColor ReadableOn(const QColor& colour, const QColor& other) {
  if (ContrastRatio(colour, other) >= kReadableContrast) return colour;
  const QColor black(0, 0, 0);
  const QColor white(255, 255, 255);
  const QColor far = ContrastRatio(black, other) >= ContrastRatio(white, other) ? black : white;
  constexpr int kSteps = 64;
  for (int step = 1; step < kSteps; ++step) {
    const QColor moved = Mix(colour.toRgb(), far, step / double{kSteps});
    if (ContrastRatio(moved, other) >= kReadableContrast) return moved;
  }
  return far;
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette ReadablePalette(QPalette palette) {
  // read-only edits show their text on the window's colour, so each text meets each background
  constexpr QPalette::ColorRole kTexts[] = {QPalette::WindowText, QPalette::Text,
                                            QPalette::ButtonText};
  constexpr QPalette::ColorRole kBackgrounds[] = {QPalette::Window, QPalette::Base,
                                                  QPalette::Button};
  for (const QPalette::ColorGroup group :
       {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    for (const QPalette::ColorRole text : kTexts) {
      QColor colour = palette.color(group, text);
      for (const QPalette::ColorRole background : kBackgrounds) {
        colour = ReadableOn(colour, palette.color(group, background));
      }
      palette.setColor(group, text, colour);
    }
    // selected text keeps its colour: the selection's colour gives way instead
    palette.setColor(group, QPalette::Highlight,
                     ReadableOn(palette.color(group, QPalette::Highlight),
                                palette.color(group, QPalette::HighlightedText)));
  }
  return palette;
}

}  // namespace firmlink::frontends
