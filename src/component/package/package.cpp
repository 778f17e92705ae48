// The package's exports: its metadata, the unit's Register procedure and its
// resources (palette bitmap, icon and version).
#include <string>

#include "images.h"
#include "tsha/platform/package.h"
#include "tsha/platform/version_info.h"
#include "tsha/sha.h"

namespace {

constexpr const char* kRequires[] = {tsha::kRuntimePackageName, nullptr};
constexpr const char* kContains[] = {"SHA", nullptr};

// Neither design-only nor run-only: the same package serves both.
const tsha::TPackageInfoTable kPackageInfo = {
    sizeof(tsha::TPackageInfoTable), "Velmor Secure Hash Algorithm", kRequires, kContains, 0};

std::string VersionResource() {
  tsha::TVersionInfo v;
  v.FileVersion = {1, 0, 0, 0};
  v.ProductVersion = {1, 0, 0, 0};
  v.FileType = tsha::VFT_APP;
  v.Language = 0x0407;
  v.CodePage = 1252;
  v.Strings = {{"CompanyName", ""},      {"FileDescription", ""}, {"FileVersion", "1.0.0.0"},
               {"InternalName", ""},     {"LegalCopyright", ""},  {"LegalTrademarks", ""},
               {"OriginalFilename", ""}, {"ProductName", ""},     {"ProductVersion", "1.0.0.0"},
               {"Comments", ""}};
  return tsha::BuildVersionResource(v);
}

struct TResources {
  std::string Bitmap = tsha::package::PaletteBitmap();
  std::string Icon = tsha::package::MainIcon();
  std::string Version = VersionResource();
  tsha::TResourceEntry Table[4] = {
      {tsha::RT_BITMAP, "TSHA", Bitmap.data(), static_cast<std::uint32_t>(Bitmap.size())},
      {tsha::RT_ICON, "MAINICON", Icon.data(), static_cast<std::uint32_t>(Icon.size())},
      {tsha::RT_VERSION, "1", Version.data(), static_cast<std::uint32_t>(Version.size())},
      {nullptr, nullptr, nullptr, 0},
  };
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) const tsha::TPackageInfoTable* GetPackageInfoTable() {
  return &kPackageInfo;
}

__attribute__((visibility("default"))) void Register() {
  tsha::Register();
}

__attribute__((visibility("default"))) const tsha::TResourceEntry* GetResourceTable() {
  static const TResources resources;
  return resources.Table;
}

}  // extern "C"
