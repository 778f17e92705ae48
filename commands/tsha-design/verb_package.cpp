// package [PATH] [--json]: the package's description, version, required
// packages and palette pages.
#include <iostream>
#include <string>
#include <vector>

#include "loaded_package.h"
#include "output_text.h"
#include "tsha/platform/component.h"
#include "tsha/platform/version_info.h"
#include "verbs.h"

namespace tsha::design {

int PackageCommand(const TArgs& a) {
  if (a.Positional.size() > 2) throw TUsageError("package takes at most one PATH");
  // The verb itself is Positional[0], so a size of 2 means that one PATH was given.
  const std::string path = a.Positional.size() == 2 ? a.Positional[1] : DefaultPackage();
  // Kept to the end of the function, because the module handle and the class pointers in the
  // palette pages are used until the last line is printed.
  TLoadedPackage package(path);
  const TPackageDescription d = GetPackageDescription(package.Module());
  std::string version = "unknown";
  // A module without a version resource still gets its report, with "unknown" as the version; any
  // other exception goes on to the caller.
  try {
    version = VersionText(ModuleVersion(package.Module()).FileVersion);
  } catch (const EResNotFound&) {
  }
  // DesignOnly is tested first and would win if both flags were set; with neither set the package
  // serves both uses. The JSON output gives the two flags instead of this text.
  const char* usage = d.DesignOnly ? "design time only"
                      : d.RunOnly  ? "run time only"
                                   : "design time and run time";
  const std::vector<TPalettePage> pages = PalettePages();
  if (a.JsonOutput) {
    // The array is put together before anything is printed. Each page after the first is preceded
    // by a comma, so two pages give [{"page":...,"classes":[...]},{"page":...,"classes":[...]}],
    // and no pages give [].
    std::string palette = "[";
    for (std::size_t i = 0; i < pages.size(); ++i) {
      std::vector<std::string> classes;
      for (TComponentClass c : pages[i].Classes) classes.emplace_back(c->ClassName);
      if (i > 0) palette += ',';
      palette.append("{\"page\":").append(Json(pages[i].Name));
      palette.append(",\"classes\":").append(JsonList(classes)).append("}");
    }
    palette += "]";
    std::cout << "{\"file\":" << Json(d.FileName) << ",\"description\":" << Json(d.Description)
              << ",\"version\":" << Json(version) << ",\"requires\":" << JsonList(d.Requires)
              << ",\"contains\":" << JsonList(d.Contains)
              << ",\"designOnly\":" << (d.DesignOnly ? "true" : "false")
              << ",\"runOnly\":" << (d.RunOnly ? "true" : "false") << ",\"palette\":" << palette
              << "}\n";
    return 0;
  }
  std::cout << "Package:     " << d.FileName << "\n"
            << "Description: " << d.Description << "\n"
            << "Version:     " << version << "\n"
            << "Requires:    " << Join(d.Requires) << "\n"
            << "Contains:    " << Join(d.Contains) << "\n"
            << "Usage:       " << usage << "\n"
            << "Palette:\n";
  for (const TPalettePage& page : pages) {
    std::vector<std::string> classes;
    for (TComponentClass c : page.Classes) classes.emplace_back(c->ClassName);
    std::cout << "  " << page.Name << ": " << Join(classes) << "\n";
  }
  return 0;
}

}  // namespace tsha::design
