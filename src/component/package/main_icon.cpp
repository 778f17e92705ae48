// The package's icon: the palette's padlock, drawn at 32 x 32 in 16 colours.
#include <cstdint>

#include "images.h"
#include "platform/packages/little_endian.h"

namespace tsha::package {

namespace {

using detail::Put16;
using detail::Put32;

constexpr int kSize = 32;

enum : std::uint8_t { kBlack = 0, kOlive = 3, kGrey = 8, kYellow = 11 };

// The colour at (x, y), top-down; -1 where the icon is transparent.
int Pixel(int x, int y) {
  // Keyhole: a round top and a slot.
  const int kx = x - 16, ky = y - 20;
  if (kx * kx + ky * ky <= 6 || (x >= 15 && x <= 16 && y >= 20 && y <= 25)) return kBlack;
  // Body with an outline and a shaded bottom.
  if (x >= 4 && x <= 27 && y >= 14 && y <= 29) {
    if (x == 4 || x == 27 || y == 14 || y == 29) return kBlack;
    return y >= 26 ? kOlive : kYellow;
  }
  // Shackle: half a ring over the body, and its legs.
  const int sx = x - 16, sy = y - 12;
  const int r2 = sx * sx + sy * sy;
  if (y <= 12 && r2 >= 49 && r2 <= 100) return kGrey;
  if (y > 12 && y < 14 && ((x >= 6 && x <= 9) || (x >= 23 && x <= 26))) return kGrey;
  return -1;
}

}  // namespace

std::string MainIcon() {
  constexpr std::uint32_t kXorBytes = kSize * kSize / 2;  // 4 bits per pixel, rows of 16 bytes
  constexpr std::uint32_t kAndBytes = kSize * kSize / 8;  // rows of 4 bytes
  constexpr std::uint32_t kImageBytes = 40 + 16 * 4 + kXorBytes + kAndBytes;
  constexpr std::uint32_t kImageAt = 6 + 16;
  constexpr std::uint32_t kStandard[16] = {
      0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
      0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

  std::string s;
  Put16(s, 0);                    // ICONDIR
  Put16(s, 1);                    // icon
  Put16(s, 1);                    // one image
  s += static_cast<char>(kSize);  // ICONDIRENTRY
  s += static_cast<char>(kSize);
  s += static_cast<char>(16);
  s += '\0';
  Put16(s, 1);
  Put16(s, 4);
  Put32(s, kImageBytes);
  Put32(s, kImageAt);

  Put32(s, 40);  // BITMAPINFOHEADER, height doubled for the mask
  Put32(s, kSize);
  Put32(s, 2 * kSize);
  Put16(s, 1);
  Put16(s, 4);
  Put32(s, 0);
  Put32(s, kXorBytes + kAndBytes);
  Put32(s, 0);
  Put32(s, 0);
  Put32(s, 16);
  Put32(s, 0);
  for (const std::uint32_t rgb : kStandard) Put32(s, rgb);
  for (int y = kSize - 1; y >= 0; --y)
    for (int x = 0; x < kSize; x += 2) {
      const int a = Pixel(x, y), b = Pixel(x + 1, y);
      s += static_cast<char>((a < 0 ? 0 : a) << 4 | (b < 0 ? 0 : b));
    }
  for (int y = kSize - 1; y >= 0; --y)
    for (int x = 0; x < kSize; x += 8) {
      int bits = 0;
      for (int k = 0; k < 8; ++k) bits = bits << 1 | (Pixel(x + k, y) < 0 ? 1 : 0);
      s += static_cast<char>(bits);
    }
  return s;
}

}  // namespace tsha::package
