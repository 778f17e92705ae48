// The package's images, as complete files.
#pragma once

#include <string>

namespace tsha::package {

// The palette bitmap "TSHA": BMP, 20 x 20, 8 bits per pixel, 256 colours, uncompressed.
std::string PaletteBitmap();
// The icon "MAINICON": ICO holding one 32 x 32, 16-colour image.
std::string MainIcon();

}  // namespace tsha::package
