// The package's version resource, the same on every system.
#include "images.h"
#include "tsha/platform/version_info.h"

namespace tsha::package {

std::string VersionResource() {
  tsha::TVersionInfo v;
  v.FileVersion = {1, 0, 0, 0};
  v.ProductVersion = {1, 0, 0, 0};
  v.FileType = tsha::VFT_APP;
  v.Language = 0x0407;
  v.CodePage = 1252;
  // The version texts are typed out, not derived from the arrays above, so a new version must
  // change FileVersion, ProductVersion and both strings together. The pairs keep this order in the
  // vector.
  v.Strings = {{"CompanyName", ""},      {"FileDescription", ""}, {"FileVersion", "1.0.0.0"},
               {"InternalName", ""},     {"LegalCopyright", ""},  {"LegalTrademarks", ""},
               {"OriginalFilename", ""}, {"ProductName", ""},     {"ProductVersion", "1.0.0.0"},
               {"Comments", ""}};
  return tsha::BuildVersionResource(v);
}

}  // namespace tsha::package
