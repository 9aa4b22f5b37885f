// Build-time tool: writes the icon drawn in code as PNG files at the given sizes, laid out as an
// icon theme's folders (SIZExSIZE/apps/firmlink.png), for the desktop entry.
// Usage: render_icon OUT_FOLDER SIZE...
#include <QDir>
#include <QImage>

#include <cstdio>
#include <cstdlib>

#include "ui/artwork.h"

namespace {

bool Write(const QString& folder, int size) {
  const firmlink::ui::Picture icon = firmlink::ui::DrawIcon(size);
  QImage image(icon.width, icon.height, QImage::Format_RGB32);
  for (int y = 0; y < icon.height; ++y) {
    for (int x = 0; x < icon.width; ++x) {
      const std::size_t index = static_cast<std::size_t>(y * icon.width + x);
      image.setPixel(x, y, 0xff000000U | icon.rgb[index]);
    }
  }
  const QString apps = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
  const QString path = apps + QStringLiteral("/firmlink.png");
  if (QDir().mkpath(apps) && image.save(path, "PNG")) return true;
  std::fprintf(stderr, "render_icon: cannot write %s\n", qPrintable(path));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: render_icon OUT_FOLDER SIZE...\n");
    return 64;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size <= 0) {
      std::fprintf(stderr, "render_icon: bad size %s\n", argv[i]);
      return 64;
    }
    if (!Write(folder, size)) return 1;
  }
  return 0;
}
