#include "frontends/qt/qt_pictures.h"

#include <QImage>

#include "ui/artwork.h"

namespace firmlink::frontends {

QPixmap ResourcePixmap(int resourceId) {
  const std::optional<ui::Picture> picture = ui::ResourcePicture(resourceId);
  if (!picture) return {};
  // RGB32 reads each pixel as 0xffRRGGBB: the picture's free top byte is taken as opaque; the
  // copy owns its pixels, the wrapper only borrows the picture's
  const QImage borrowed(reinterpret_cast<const uchar*>(picture->rgb.data()), picture->width,
                        picture->height, picture->width * 4, QImage::Format_RGB32);
  return QPixmap::fromImage(borrowed.copy());
}

}  // namespace firmlink::frontends
