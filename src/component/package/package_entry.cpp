// Compiled into every package (not into the library): the exports that link a
// loaded package to its host's runtime package.
#include "tsha/platform/package.h"

extern "C" {

TSHA_PACKAGE_EXPORT void InitializePackage(const tsha::TPackageRuntime* Runtime) {
  if (Runtime != nullptr && Runtime->Size >= sizeof(tsha::TPackageRuntime))
    tsha::RegisterComponentsProc = Runtime->RegisterComponentsProc;
}

TSHA_PACKAGE_EXPORT void FinalizePackage() {
  tsha::RegisterComponentsProc = nullptr;
}

}  // extern "C"
