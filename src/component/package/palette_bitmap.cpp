// A padlock with a keyhole, drawn on the palette's button face.
#include <array>
#include <cstdint>

#include "images.h"
#include "platform/packages/little_endian.h"

namespace tsha::package {

namespace {

using detail::Put16;
using detail::Put32;

constexpr int kSize = 20;

// '.' button face, 'K' outline, 'S' shackle, 'Y' body, 'O' body shade.
constexpr const char* kArt[kSize] = {
    "....................",  //
    ".......SSSSSS.......",  //
    "......SS....SS......",  //
    ".....SS......SS.....",  //
    ".....S........S.....",  //
    ".....S........S.....",  //
    ".....S........S.....",  //
    "...KKKKKKKKKKKKKK...",  //
    "...KYYYYYYYYYYYYK...",  //
    "...KYYYYYYYYYYYYK...",  //
    "...KYYYYYKKYYYYYK...",  //
    "...KYYYYKKKKYYYYK...",  //
    "...KYYYYKKKKYYYYK...",  //
    "...KYYYYYKKYYYYYK...",  //
    "...KYYYYYKKYYYYYK...",  //
    "...KYYYYYKKYYYYYK...",  //
    "...KYYYYYYYYYYYYK...",  //
    "...KOOOOOOOOOOOOK...",  //
    "...KKKKKKKKKKKKKK...",  //
    "....................",  //
};

// The 16 standard colours first, then a 6x6x6 colour cube and a grey ramp.
std::array<std::uint32_t, 256> Palette() {
  std::array<std::uint32_t, 256> p{};
  constexpr std::uint32_t kStandard[16] = {
      0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
      0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  for (int i = 0; i < 16; ++i) p[static_cast<std::size_t>(i)] = kStandard[i];
  std::size_t n = 16;
  for (std::uint32_t r = 0; r < 6; ++r)
    for (std::uint32_t g = 0; g < 6; ++g)
      for (std::uint32_t b = 0; b < 6; ++b) p[n++] = (r * 51) << 16 | (g * 51) << 8 | b * 51;
  for (std::uint32_t i = 0; n < 256; ++i) {
    const std::uint32_t v = 8 + i * 10;
    p[n++] = v << 16 | v << 8 | v;
  }
  return p;
}

std::uint8_t Index(char c) {
  switch (c) {
    case 'K':
      return 0;  // black
    case 'S':
      return 8;  // grey
    case 'Y':
      return 11;  // yellow
    case 'O':
      return 3;  // olive
    default:
      return 7;  // silver
  }
}

}  // namespace

std::string PaletteBitmap() {
  constexpr std::uint32_t kRowBytes = (kSize + 3) / 4 * 4;
  constexpr std::uint32_t kPixelsAt = 14 + 40 + 256 * 4;
  constexpr std::uint32_t kImageSize = kRowBytes * kSize;
  std::string b;
  b += "BM";
  Put32(b, kPixelsAt + kImageSize);
  Put32(b, 0);
  Put32(b, kPixelsAt);
  Put32(b, 40);  // BITMAPINFOHEADER
  Put32(b, kSize);
  Put32(b, kSize);  // positive: rows bottom-up
  Put16(b, 1);
  Put16(b, 8);
  Put32(b, 0);  // BI_RGB
  Put32(b, kImageSize);
  Put32(b, 2835);  // 72 dpi
  Put32(b, 2835);
  Put32(b, 256);
  Put32(b, 0);
  for (const std::uint32_t rgb : Palette()) Put32(b, rgb);  // blue, green, red, 0
  for (int y = kSize - 1; y >= 0; --y) {
    for (int x = 0; x < kSize; ++x) b += static_cast<char>(Index(kArt[y][x]));
    b.append(kRowBytes - kSize, '\0');
  }
  return b;
}

}  // namespace tsha::package
