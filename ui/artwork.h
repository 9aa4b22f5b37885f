// The window's pictures, drawn in code so that every front end shows the same artwork without
// image files: the window icon (resource 128) and the logo bitmap (resource 191).
#pragma once

#include <array>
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

// The sizes the window icon (resource 128) comes in, each drawn at its size, smallest first.
inline constexpr std::array<int, 6> kIconSizes = {16, 24, 32, 48, 64, 256};

// size × size: a chip with an upward arrow on a teal tile.
Picture DrawIcon(int size);
// 148 × 112: the chip mark with its traces above the word "Firmlink".
Picture DrawLogo();
// The picture of a bitmap resource id; nullopt for any id the program has no bitmap for.
std::optional<Picture> ResourcePicture(int resourceId);
// The pictures of an icon resource id, one for each of kIconSizes; none for any other id.
std::vector<Picture> ResourceIcon(int resourceId);

}  // namespace firmlink::ui
