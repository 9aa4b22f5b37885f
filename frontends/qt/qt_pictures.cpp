#include "frontends/qt/qt_pictures.h"

#include <QImage>

#include "ui/artwork.h"

namespace firmlink::frontends {
namespace {

QPixmap ToPixmap(const ui::Picture& picture) {
  // RGB32 reads each pixel as 0xffRRGGBB: the picture's free top byte is taken as opaque; the
  // copy owns its pixels, the wrapper only borrows the picture's
  const QImage borrowed(reinterpret_cast<const uchar*>(picture.rgb.data()), picture.width,
                        picture.height, picture.width * 4, QImage::Format_RGB32);
  return QPixmap::fromImage(borrowed.copy());
}

}  // namespace

QPixmap ResourcePixmap(int resourceId) {
  const std::optional<ui::Picture> picture = ui::ResourcePicture(resourceId);
  return picture ? ToPixmap(*picture) : QPixmap();
}

QIcon ResourceIcon(int resourceId) {
  // each size is drawn for itself: Qt scaling one picture would blur the small ones
  QIcon icon;
  for (const ui::Picture& picture : ui::ResourceIcon(resourceId)) icon.addPixmap(ToPixmap(picture));
  return icon;
}

}  // namespace firmlink::frontends
