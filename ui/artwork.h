// The window's pictures, drawn in code so that every front end shows the same artwork without
// image files: the window icon (resource 128) and the logo bitmap (resource 191).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace firmlink::ui {

// Opaque pixels as 0x00RRGGBB, row by row from the top.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;
};

// 35 × 32: a chip with an upward arrow on a teal tile.
Picture DrawIcon();
// The same drawing on a square tile of size × size pixels, for icon themes.
Picture DrawIcon(int size);
// 148 × 112: the chip mark with its traces above the word "Firmlink".
Picture DrawLogo();
// The picture of an icon or bitmap resource id; nullopt for any id the program has no picture for.
std::optional<Picture> ResourcePicture(int resourceId);

}  // namespace firmlink::ui
