/*
 * Opens shared libraries, finds their symbols and closes them through dlopen, dlsym and dlclose.
 */
#include <dlfcn.h>

#include "module_loader.h"

namespace tsha::detail {

HMODULE LoadModule(const AnsiString& FileName, AnsiString& Error) {
  // Clears an older error, so the dlerror below reports this dlopen.
  dlerror();
  HMODULE module = dlopen(FileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* why = dlerror();
    Error = why != nullptr ? why : "unknown error";
  }
  return module;
}

void* ModuleSymbol(HMODULE Module, const char* Name) {
  return dlsym(Module, Name);
}

void UnloadModule(HMODULE Module) {
  dlclose(Module);
}

}  // namespace tsha::detail
