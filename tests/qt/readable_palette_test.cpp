// Text colours made readable: the contrast measure itself, and greyed texts moved only as far as
// reading needs, on light and dark palettes.
#include <gtest/gtest.h>

#include "frontends/qt/readable_palette.h"

namespace firmlink::frontends {
namespace {

TEST(ContrastRatio, MeasuresRelativeLuminanceBothWays) {
  struct Case {
    QColor a;
    QColor b;
    double ratio;
  };
  const Case cases[] = {
      {Qt::black, Qt::white, 21.0},
      {Qt::white, Qt::black, 21.0},
      {QColor(118, 118, 118), Qt::white, 4.54},  // the lightest grey readable on white
      {QColor(191, 191, 191), QColor(239, 239, 239), 1.60},
      {QColor(0, 0, 255), QColor(255, 255, 0), 8.0},  // the channels weigh differently
      {QColor(90, 90, 90), QColor(90, 90, 90), 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(ContrastRatio(c.a, c.b), c.ratio, 0.01)
        << c.a.name().toStdString() << " on " << c.b.name().toStdString();
  }
}

// A palette whose greyed label text is the platform's light grey on the window's grey.
QPalette GreyedPalette(QColor window, QColor text, QColor greyed) {
  QPalette palette;
  for (const QPalette::ColorGroup group :
       {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button}) {
      palette.setColor(group, role, window);
    }
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
      palette.setColor(group, role, group == QPalette::Disabled ? greyed : text);
    }
  }
  return palette;
}

TEST(ReadablePalette, MovesAGreyedTextJustFarEnoughAndLeavesReadableOnesAlone) {
  struct Case {
    const char* name;
    QPalette palette;
  };
  const Case cases[] = {
      {"light", GreyedPalette(QColor(239, 239, 239), Qt::black, QColor(191, 191, 191))},
      {"dark", GreyedPalette(QColor(40, 40, 40), Qt::white, QColor(80, 80, 80))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QPalette readable = ReadablePalette(c.palette);
    const QColor window = readable.color(QPalette::Disabled, QPalette::Window);
    const QColor greyed = readable.color(QPalette::Disabled, QPalette::WindowText);
    const QColor text = readable.color(QPalette::Active, QPalette::WindowText);
    EXPECT_GE(ContrastRatio(greyed, window), kReadableContrast);
    EXPECT_LT(ContrastRatio(greyed, window), 5.0) << "still greyed, not as strong as the text";
    EXPECT_EQ(text, c.palette.color(QPalette::Active, QPalette::WindowText));
    EXPECT_EQ(window, c.palette.color(QPalette::Disabled, QPalette::Window));
  }
}

}  // namespace
}  // namespace firmlink::frontends
