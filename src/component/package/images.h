// The package's resources, as complete files: its images and its version.
#pragma once

#include <string>

namespace tsha::package {

// The palette bitmap "TSHA": BMP, 20 x 20, 8 bits per pixel, 256 colours, uncompressed.
std::string PaletteBitmap();
// The icon "MAINICON": ICO holding one 32 x 32, 16-colour image.
std::string MainIcon();
// The version resource "1": VS_VERSIONINFO, version 1.0.0.0, German (0x0407), code page 1252.
std::string VersionResource();

}  // namespace tsha::package
