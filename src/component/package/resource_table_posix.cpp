// The package's resources as a table it exports, for hosts on POSIX systems.
#include <string>

#include "images.h"
#include "tsha/platform/resources.h"

namespace {

struct TResources {
  std::string Bitmap = tsha::package::PaletteBitmap();
  std::string Icon = tsha::package::MainIcon();
  std::string Version = tsha::package::VersionResource();
  tsha::TResourceEntry Table[4] = {
      {tsha::RT_BITMAP, "TSHA", Bitmap.data(), static_cast<std::uint32_t>(Bitmap.size())},
      {tsha::RT_ICON, "MAINICON", Icon.data(), static_cast<std::uint32_t>(Icon.size())},
      {tsha::RT_VERSION, "1", Version.data(), static_cast<std::uint32_t>(Version.size())},
      {nullptr, nullptr, nullptr, 0},
  };
};

}  // namespace

extern "C" {

TSHA_PACKAGE_EXPORT const tsha::TResourceEntry* GetResourceTable() {
  static const TResources resources;
  return resources.Table;
}

}  // extern "C"
