// Loading a shared library at run time: dlopen on POSIX systems, LoadLibraryW
// on Windows.
#pragma once

#include "tsha/platform/resources.h"

namespace tsha::detail {

// The loaded module, or nullptr with the system's reason in Error.
HMODULE LoadModule(const AnsiString& FileName, AnsiString& Error);
// The exported symbol, or nullptr.
void* ModuleSymbol(HMODULE Module, const char* Name);
void UnloadModule(HMODULE Module);

}  // namespace tsha::detail
