#include "platform/win32/win32_pictures.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ui/artwork.h"

namespace firmlink::platform {
namespace {

// A top-down 32-bit DIB: 0x00RRGGBB in memory is the blue, green, red order that GDI wants; the
// alpha byte is set so that every pixel is opaque.
HBITMAP MakeDib(const ui::Picture& picture) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = picture.width;
  info.bmiHeader.biHeight = -picture.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr || bits == nullptr) return bitmap;
  auto* pixels = static_cast<std::uint32_t*>(bits);
  std::transform(picture.rgb.begin(), picture.rgb.end(), pixels,
                 [](std::uint32_t rgb) { return rgb | 0xFF000000U; });
  return bitmap;
}

}  // namespace

HICON MakeIcon(int resourceId) {
  const auto picture = ui::ResourcePicture(resourceId);
  if (!picture) return nullptr;
  HBITMAP colour = MakeDib(*picture);
  // an all-clear mask: the colour bitmap is drawn everywhere (rows of whole 16-bit words)
  const std::size_t maskRow = static_cast<std::size_t>((picture->width + 15) / 16 * 2);
  const std::vector<std::uint8_t> maskBits(maskRow * static_cast<std::size_t>(picture->height));
  HBITMAP mask = CreateBitmap(picture->width, picture->height, 1, 1, maskBits.data());
  ICONINFO parts{};
  parts.fIcon = TRUE;
  parts.hbmMask = mask;
  parts.hbmColor = colour;
  HICON icon = colour != nullptr && mask != nullptr ? CreateIconIndirect(&parts) : nullptr;
  // the icon holds copies of both
  if (colour != nullptr) DeleteObject(colour);
  if (mask != nullptr) DeleteObject(mask);
  return icon;
}

HBITMAP MakeBitmap(int resourceId) {
  const auto picture = ui::ResourcePicture(resourceId);
  return picture ? MakeDib(*picture) : nullptr;
}

}  // namespace firmlink::platform
