// write_artwork: writes the Windows program's icon and logo resources, firmlink.ico (the icon at
// each of its sizes) and logo.bmp, from the artwork drawn in code, so that its window shows the
// pictures every front end shows. It runs on the build machine while a Windows build is
// configured.
// Usage: write_artwork OUT_FOLDER
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ui/artwork.h"
#include "ui/control_table.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void Put32(Bytes& out, std::uint32_t value) {
  Put16(out, value & 0xFFFFU);
  Put16(out, value >> 16);
}

// A BITMAPINFOHEADER; icons give twice the height, for the colour rows and the mask rows.
void PutInfoHeader(Bytes& out, const firmlink::ui::Picture& picture, std::uint32_t height,
                   std::uint16_t bitsPerPixel, std::uint32_t imageBytes) {
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(picture.width));
  Put32(out, height);
  Put16(out, 1);
  Put16(out, bitsPerPixel);
  Put32(out, 0);  // BI_RGB
  Put32(out, imageBytes);
  for (int unused = 0; unused < 4; ++unused) Put32(out, 0);
}

// Rows bottom-up, each pixel as blue, green, red (and alpha), rows padded to four bytes.
Bytes PixelRows(const firmlink::ui::Picture& picture, bool alpha) {
  Bytes rows;
  for (int y = picture.height - 1; y >= 0; --y) {
    const std::size_t start = rows.size();
    for (int x = 0; x < picture.width; ++x) {
      const std::uint32_t rgb =
          picture.rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                      static_cast<std::size_t>(x)];
      rows.push_back(static_cast<std::uint8_t>(rgb));
      rows.push_back(static_cast<std::uint8_t>(rgb >> 8));
      rows.push_back(static_cast<std::uint8_t>(rgb >> 16));
      if (alpha) rows.push_back(0xFF);
    }
    while ((rows.size() - start) % 4 != 0) rows.push_back(0);
  }
  return rows;
}

// One 32-bit image for each picture, opaque everywhere: each mask is all clear.
Bytes IconFile(const std::vector<firmlink::ui::Picture>& pictures) {
  Bytes images;
  Bytes out;
  Put16(out, 0);
  Put16(out, 1);  // an icon
  Put16(out, static_cast<std::uint32_t>(pictures.size()));
  const auto firstImage = static_cast<std::uint32_t>(6 + 16 * pictures.size());
  for (const firmlink::ui::Picture& picture : pictures) {
    const Bytes colour = PixelRows(picture, true);
    const auto maskBytes =
        static_cast<std::uint32_t>((picture.width + 31) / 32 * 4 * picture.height);
    const auto imageBytes = static_cast<std::uint32_t>(40 + colour.size()) + maskBytes;
    // a side of 256 is written as 0, the one size a byte cannot hold
    out.push_back(static_cast<std::uint8_t>(picture.width));
    out.push_back(static_cast<std::uint8_t>(picture.height));
    out.push_back(0);  // no palette
    out.push_back(0);
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, imageBytes);
    Put32(out, firstImage + static_cast<std::uint32_t>(images.size()));
    PutInfoHeader(images, picture, static_cast<std::uint32_t>(picture.height * 2), 32,
                  static_cast<std::uint32_t>(colour.size()) + maskBytes);
    images.insert(images.end(), colour.begin(), colour.end());
    images.resize(images.size() + maskBytes, 0);
  }
  out.insert(out.end(), images.begin(), images.end());
  return out;
}

Bytes BitmapFile(const firmlink::ui::Picture& picture) {
  const Bytes rows = PixelRows(picture, false);
  Bytes out{'B', 'M'};
  Put32(out, static_cast<std::uint32_t>(14 + 40 + rows.size()));
  Put32(out, 0);
  Put32(out, 14 + 40);
  PutInfoHeader(out, picture, static_cast<std::uint32_t>(picture.height), 24,
                static_cast<std::uint32_t>(rows.size()));
  out.insert(out.end(), rows.begin(), rows.end());
  return out;
}

bool Write(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (out) return true;
  std::fprintf(stderr, "write_artwork: cannot write %s\n", path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_artwork OUT_FOLDER\n");
    return 64;
  }
  const std::string folder = argv[1];
  const bool written = Write(folder + "/firmlink.ico",
                             IconFile(firmlink::ui::ResourceIcon(firmlink::ui::kIconResource))) &&
                       Write(folder + "/logo.bmp", BitmapFile(firmlink::ui::DrawLogo()));
  return written ? 0 : 1;
}
