// Compiled into every package (not into the library): the exports that link a
// loaded package to its host's runtime package.
#include "tsha/platform/package.h"

extern "C" {

__attribute__((visibility("default"))) void InitializePackage(
    const tsha::TPackageRuntime* Runtime) {
  if (Runtime != nullptr && Runtime->Size >= sizeof(tsha::TPackageRuntime))
    tsha::RegisterComponentsProc = Runtime->RegisterComponentsProc;
}

__attribute__((visibility("default"))) void FinalizePackage() {
  tsha::RegisterComponentsProc = nullptr;
}

}  // extern "C"
