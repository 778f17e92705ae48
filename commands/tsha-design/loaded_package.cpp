#include "loaded_package.h"

#include <filesystem>

#include "form_files.h"
#include "program_folder.h"

namespace tsha::design {

namespace {
constexpr const char* kPackageFile = TSHA_PACKAGE_FILE;
}  // namespace

std::string DefaultPackage() {
  if (const std::string dir = ProgramFolder(); !dir.empty()) {
    // Installed: the library directory beside bin (on Windows bin itself);
    // built: next to the command.
    for (const std::string& candidate :
         {dir + TSHA_PACKAGE_DIR + "/" + kPackageFile, dir + kPackageFile}) {
      std::error_code ignored;
      if (std::filesystem::is_regular_file(Utf8Path(candidate), ignored)) return candidate;
    }
  }
  return kPackageFile;  // the loader's search path
}

TLoadedPackage::TLoadedPackage(std::string path) {
  std::error_code ignored;
  if (path.find_first_of("/\\") == std::string::npos &&
      std::filesystem::exists(Utf8Path(path), ignored))
    path = "./" + path;
  FModule = LoadPackage(path);
  try {
    RegisterPackage(FModule);
  } catch (...) {
    UnloadPackage(FModule);
    throw;
  }
}

TLoadedPackage::~TLoadedPackage() {
  UnloadPackage(FModule);
}

}  // namespace tsha::design
