// bitmap [PATH] CLASS OUT.bmp: a registered class's palette bitmap, as it
// is stored in the package.
#include <string>
#include <string_view>

#include "form_files.h"
#include "loaded_package.h"
#include "tsha/platform/component.h"
#include "verbs.h"

namespace tsha::design {

// Checks the operands, loads the package, then looks for the class before its bitmap, so an
// unregistered name and a missing bitmap give different errors.
int BitmapCommand(const TArgs& a) {
  if (a.Positional.size() != 3 && a.Positional.size() != 4)
    throw TUsageError("bitmap takes [PATH] CLASS OUT.bmp");
  const bool hasPath = a.Positional.size() == 4;
  const std::string path = hasPath ? a.Positional[1] : DefaultPackage();
  // With a PATH operand, CLASS and OUT move up one place: 2 and 3 instead of 1 and 2.
  const std::string className = a.Positional[hasPath ? 2 : 1];
  const std::string out = a.Positional[hasPath ? 3 : 2];
  TLoadedPackage package(path);
  bool registered = false;
  for (TComponentClass c : PackageClasses(package.Module()))
    registered = registered || SameText(c->ClassName, className);
  if (!registered) throw Exception("package " + path + " registers no class " + className);
  const TResourceEntry* r = FindResource(package.Module(), className, RT_BITMAP);
  if (r == nullptr) throw Exception("package " + path + " has no palette bitmap " + className);
  // Written while package is still in scope, because its destructor unloads the module the bitmap
  // was found in.
  WriteFile(out, std::string_view(static_cast<const char*>(r->Data), r->Size));
  return 0;
}

}  // namespace tsha::design
