// Build-time tool: writes the window icon drawn in code to a PNG file, for the desktop entry.
// Usage: render_icon OUT.png
#include <QImage>

#include <cstdio>

#include "ui/artwork.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: render_icon OUT.png\n");
    return 64;
  }
  const firmlink::ui::Picture icon = firmlink::ui::DrawIcon();
  QImage image(icon.width, icon.height, QImage::Format_RGB32);
  for (int y = 0; y < icon.height; ++y) {
    for (int x = 0; x < icon.width; ++x) {
      const std::size_t index = static_cast<std::size_t>(y * icon.width + x);
      image.setPixel(x, y, 0xff000000U | icon.rgb[index]);
    }
  }
  if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "render_icon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
