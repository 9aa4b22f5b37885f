// The icon and the logo, painted shape by shape on a small supersampling canvas.
#include "ui/artwork.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "ui/control_table.h"

namespace firmlink::ui {
namespace {

struct Colour {
  double r = 0;
  double g = 0;
  double b = 0;
};

constexpr Colour Hex(std::uint32_t rgb) {
  return {static_cast<double>((rgb >> 16) & 0xFF), static_cast<double>((rgb >> 8) & 0xFF),
          static_cast<double>(rgb & 0xFF)};
}

Colour Mix(Colour from, Colour to, double share) {
  return {from.r + (to.r - from.r) * share, from.g + (to.g - from.g) * share,
          from.b + (to.b - from.b) * share};
}

// A region of the plane with the box that holds it, so that painting visits only those pixels.
struct Shape {
  double left;
  double top;
  double right;
  double bottom;
  std::function<bool(double x, double y)> inside;
};

Shape Box(double left, double top, double right, double bottom) {
  return {left, top, right, bottom, [](double, double) { return true; }};
}

Shape RoundBox(double left, double top, double right, double bottom, double radius) {
  return {left, top, right, bottom, [=](double x, double y) {
            const double dx = std::max({left + radius - x, 0.0, x - (right - radius)});
            const double dy = std::max({top + radius - y, 0.0, y - (bottom - radius)});
            return dx * dx + dy * dy <= radius * radius;
          }};
}

Shape Circle(double cx, double cy, double radius) {
  return {cx - radius, cy - radius, cx + radius, cy + radius, [=](double x, double y) {
            return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
          }};
}

// The upper half of a ring: the bowl of the letters n, m and r.
Shape Arch(double cx, double cy, double outer, double inner) {
  return {cx - outer, cy - outer, cx + outer, cy, [=](double x, double y) {
            const double d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            return d <= outer * outer && d >= inner * inner;
          }};
}

// A straight stroke of the given width with round ends.
Shape Stroke(double x0, double y0, double x1, double y1, double width) {
  const double half = width / 2;
  return {std::min(x0, x1) - half, std::min(y0, y1) - half, std::max(x0, x1) + half,
          std::max(y0, y1) + half, [=](double x, double y) {
            const double vx = x1 - x0;
            const double vy = y1 - y0;
            const double t =
                std::clamp(((x - x0) * vx + (y - y0) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
            const double dx = x - (x0 + t * vx);
            const double dy = y - (y0 + t * vy);
            return dx * dx + dy * dy <= half * half;
          }};
}

// A triangle pointing up from its apex to a horizontal base.
Shape ArrowHead(double apexX, double apexY, double baseY, double halfWidth) {
  return {apexX - halfWidth, apexY, apexX + halfWidth, baseY, [=](double x, double y) {
            return std::abs(x - apexX) <= halfWidth * (y - apexY) / (baseY - apexY);
          }};
}

// Keeps only the part of a shape between two heights.
Shape Clip(Shape shape, double top, double bottom) {
  shape.top = std::max(shape.top, top);
  shape.bottom = std::min(shape.bottom, bottom);
  return shape;
}

// Shapes are given in the picture's own units; a canvas may hold them scaled and shifted, so that
// one drawing serves every size.
class Canvas {
 public:
  Canvas(int width, int height, double scale = 1, double shiftY = 0)
      : width_(width), height_(height), scale_(scale), shiftY_(shiftY) {
    pixels_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  }

  void VerticalGradient(Colour top, Colour bottom) {
    for (int y = 0; y < height_; ++y) {
      const Colour row = Mix(top, bottom, (y + 0.5) / height_);
      for (int x = 0; x < width_; ++x) At(x, y) = row;
    }
  }

  // Edge pixels blend by the share of their sample points that lie inside: cheap antialiasing.
  void Fill(const Shape& shape, Colour colour) {
    constexpr int kSamples = 4;
    const int x0 = std::max(0, static_cast<int>(std::floor(shape.left * scale_)));
    const int y0 = std::max(0, static_cast<int>(std::floor(shape.top * scale_ + shiftY_)));
    const int x1 = std::min(width_, static_cast<int>(std::ceil(shape.right * scale_)));
    const int y1 = std::min(height_, static_cast<int>(std::ceil(shape.bottom * scale_ + shiftY_)));
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        int hits = 0;
        for (int sy = 0; sy < kSamples; ++sy) {
          for (int sx = 0; sx < kSamples; ++sx) {
            const double px = (x + (sx + 0.5) / kSamples) / scale_;
            const double py = (y + (sy + 0.5) / kSamples - shiftY_) / scale_;
            if (px >= shape.left && px <= shape.right && py >= shape.top && py <= shape.bottom &&
                shape.inside(px, py)) {
              ++hits;
            }
          }
        }
        if (hits > 0) At(x, y) = Mix(At(x, y), colour, hits / double{kSamples * kSamples});
      }
    }
  }

  Picture Take() const {
    Picture picture{width_, height_, {}};
    picture.rgb.reserve(pixels_.size());
    const auto channel = [](double v) {
      return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 255.0)));
    };
    for (const Colour& c : pixels_) {
      picture.rgb.push_back(channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b));
    }
    return picture;
  }

 private:
  Colour& At(int x, int y) {
    return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                   static_cast<std::size_t>(x)];
  }

  int width_;
  int height_;
  double scale_;
  double shiftY_;
  std::vector<Colour> pixels_;
};

constexpr Colour kChipBody = Hex(0x1E2A33);
constexpr Colour kPin = Hex(0xC9D3DA);
constexpr Colour kAmber = Hex(0xF5A623);
constexpr Colour kTealLight = Hex(0x14809E);
constexpr Colour kTealDark = Hex(0x0B4F69);

// The word mark, a geometric sans drawn with strokes of 3 pixels; x is the left edge of "F".
void DrawWordMark(Canvas& canvas, double x, Colour ink) {
  constexpr double kStroke = 3;
  constexpr double kBaseline = 95;
  constexpr double kCapTop = kBaseline - 18;
  constexpr double kXTop = kBaseline - 13;
  constexpr double kGap = 3.5;
  const auto stem = [&](double left, double top) {
    canvas.Fill(Box(left, top, left + kStroke, kBaseline), ink);
  };
  // An n-shaped bowl `width` wide; with `rightLeg` false only its hook is kept, as in "r".
  const auto bowl = [&](double left, double width, bool rightLeg) {
    const double r = width / 2;
    const double cx = left + r;
    const double cy = kXTop + r;
    Shape arch = Arch(cx, cy, r, r - kStroke);
    if (!rightLeg) arch.right = cx + 1.5;
    canvas.Fill(arch, ink);
    if (rightLeg) canvas.Fill(Box(left + width - kStroke, cy, left + width, kBaseline), ink);
  };

  // F
  stem(x, kCapTop);
  canvas.Fill(Box(x, kCapTop, x + 11, kCapTop + kStroke), ink);
  canvas.Fill(Box(x, kCapTop + 7, x + 9, kCapTop + 7 + kStroke), ink);
  x += 11 + kGap;
  // i
  stem(x, kXTop);
  canvas.Fill(Circle(x + kStroke / 2, kCapTop + 1.5, 1.9), ink);
  x += kStroke + kGap;
  // r
  stem(x, kXTop + 2);
  bowl(x, 10, false);
  x += 7 + kGap;
  // m
  stem(x, kXTop + 2);
  bowl(x, 10, true);
  bowl(x + 10 - kStroke, 10, true);
  x += 17 + kGap;
  // l
  stem(x, kCapTop);
  x += kStroke + kGap;
  // i
  stem(x, kXTop);
  canvas.Fill(Circle(x + kStroke / 2, kCapTop + 1.5, 1.9), ink);
  x += kStroke + kGap;
  // n
  stem(x, kXTop + 2);
  bowl(x, 10, true);
  x += 10 + kGap;
  // k
  stem(x, kCapTop);
  canvas.Fill(Clip(Stroke(x + kStroke, kBaseline - 5, x + 9.5, kXTop, kStroke), kXTop, kBaseline),
              ink);
  canvas.Fill(Clip(Stroke(x + 4.5, kBaseline - 7.5, x + 10, kBaseline, kStroke), kXTop, kBaseline),
              ink);
}

// The icon's shapes, in units of a 35 × 32 drawing that the square tile centres.
void PaintIcon(Canvas& canvas) {
  canvas.VerticalGradient(kTealLight, kTealDark);
  for (double y : {9.0, 14.0, 19.0}) {
    canvas.Fill(Box(5, y, 8.5, y + 2), kPin);
    canvas.Fill(Box(26.5, y, 30, y + 2), kPin);
  }
  canvas.Fill(RoundBox(8, 5, 27, 24, 2.5), kChipBody);
  canvas.Fill(ArrowHead(17.5, 8, 15.5, 6.5), kAmber);
  canvas.Fill(Box(15.5, 15.5, 19.5, 21.5), kAmber);
  // a transfer under way: the bar below the chip, two thirds full
  canvas.Fill(RoundBox(7, 26.5, 28, 29.5, 1.5), Hex(0x08384B));
  canvas.Fill(RoundBox(7, 26.5, 21, 29.5, 1.5), kAmber);
}

}  // namespace

Picture DrawIcon(int size) {
  // the tile grows by half a unit of height above and below to be square
  const double scale = size / 35.0;
  Canvas canvas(size, size, scale, (size - 32 * scale) / 2);
  PaintIcon(canvas);
  return canvas.Take();
}

Picture DrawLogo() {
  Canvas canvas(148, 112);
  canvas.VerticalGradient(Hex(0xF4F8FA), Hex(0xD8E6EC));
  const Colour trace = Hex(0x7FA7B8);
  // traces from the chip's pins out to their vias
  for (double y : {17.0, 27.0, 37.0, 47.0}) {
    canvas.Fill(Box(26, y, 50, y + 1.6), trace);
    canvas.Fill(Box(98, y, 122, y + 1.6), trace);
    canvas.Fill(Circle(25, y + 0.8, 2.6), trace);
    canvas.Fill(Circle(123, y + 0.8, 2.6), trace);
    canvas.Fill(Box(44, y - 1, 52, y + 2.6), kPin);
    canvas.Fill(Box(96, y - 1, 104, y + 2.6), kPin);
  }
  canvas.Fill(RoundBox(50, 8, 98, 58, 5), kChipBody);
  canvas.Fill(Circle(74, 33, 17), kTealLight);
  canvas.Fill(ArrowHead(74, 21, 33, 10), kAmber);
  canvas.Fill(Box(70.5, 32.5, 77.5, 45), kAmber);
  DrawWordMark(canvas, 30, kTealDark);
  canvas.Fill(RoundBox(30, 100, 118, 102.5, 1.2), kAmber);
  return canvas.Take();
}

std::optional<Picture> ResourcePicture(int resourceId) {
  if (resourceId == kLogoResource) return DrawLogo();
  return std::nullopt;
}

std::vector<Picture> ResourceIcon(int resourceId) {
  std::vector<Picture> sizes;
  if (resourceId != kIconResource) return sizes;
  for (int size : kIconSizes) sizes.push_back(DrawIcon(size));
  return sizes;
}

}  // namespace firmlink::ui
