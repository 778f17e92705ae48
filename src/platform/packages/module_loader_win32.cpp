// Ours first: windows.h defines some of its names as macros.
#include "module_loader.h"
#include "resource_cache_win32.h"
#include "wide_text_win32.h"

#include <windows.h>

namespace tsha::detail {

HMODULE LoadModule(const AnsiString& FileName, AnsiString& Error) {
  // No message box for a missing or broken DLL: the error goes to the caller.
  const UINT mode = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  const HMODULE module = ::LoadLibraryW(Utf8ToWide(FileName).c_str());
  const DWORD error = ::GetLastError();
  ::SetErrorMode(mode);
  if (module == nullptr) Error = Win32ErrorMessage(error);
  return module;
}

void* ModuleSymbol(HMODULE Module, const char* Name) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<::HMODULE>(Module), Name));
}

void UnloadModule(HMODULE Module) {
  ForgetResources(Module);
  ::FreeLibrary(static_cast<::HMODULE>(Module));
}

}  // namespace tsha::detail
