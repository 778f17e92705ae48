/*
 * Manages the life of component packages held in shared libraries: load, describe, register,
 * unload. The host's state sits in one guarded object and is reached through With, in short steps
 * that finish before any package code is called. LoadPackage enters a module in the map only after
 * its checks and its initialization have succeeded. RegisterPackage marks the module as the one
 * registering, so that HostRegisterComponents can note its classes, and UnloadPackage later takes
 * those classes off the palette.
 */
#include "tsha/platform/package.h"

#include <algorithm>
#include <map>
#include <utility>

#include "guarded.h"
#include "module_loader.h"

namespace tsha {

namespace {

struct TLoaded {
  AnsiString FileName;
  bool Registered = false;
  std::vector<TComponentClass> Classes;
};

// Packages is keyed by module handle, and Registering is null or the key of the package being
// registered.
struct THost {
  std::map<HMODULE, TLoaded> Packages;
  HMODULE Registering = nullptr;  // the package whose Register is running
};

detail::TGuarded<THost>& Host() {
  static detail::TGuarded<THost> host;
  return host;
}

template <class F>
F Export(HMODULE Module, const char* Name, const AnsiString& FileName) {
  void* symbol = detail::ModuleSymbol(Module, Name);
  if (symbol == nullptr)
    throw EPackageError("Can't load package " + FileName + ": it does not export " + Name);
  return reinterpret_cast<F>(symbol);
}

// The package's RegisterComponents arrives here, in the host's copy of the platform.
void HostRegisterComponents(const AnsiString& Page, const TComponentClass* Classes, int Count) {
  AddToPalette(Page, Classes, Count);
  // Without a registering package the lookup finds nothing, and the classes are on the palette but
  // belong to no package. A class reported twice is kept once, so unloading removes it once.
  Host().With([&](THost& h) {
    auto it = h.Packages.find(h.Registering);
    if (it == h.Packages.end()) return;
    for (int i = 0; i < Count; ++i)
      if (std::find(it->second.Classes.begin(), it->second.Classes.end(), Classes[i]) ==
          it->second.Classes.end())
        it->second.Classes.push_back(Classes[i]);
  });
}

// Static, so the pointer handed to a package's initializer stays valid for as long as the host
// runs.
const TPackageRuntime kRuntime = {sizeof(TPackageRuntime), kRuntimePackageName,
                                  &HostRegisterComponents};

std::vector<AnsiString> Names(const char* const* List) {
  std::vector<AnsiString> names;
  for (; List != nullptr && *List != nullptr; ++List) names.emplace_back(*List);
  return names;
}

// Under the host's lock.
TLoaded& Loaded(THost& h, HMODULE Module) {
  auto it = h.Packages.find(Module);
  if (it == h.Packages.end()) throw EPackageError("Not a loaded package");
  return it->second;
}

}  // namespace

HMODULE LoadPackage(const AnsiString& FileName) {
  AnsiString why;
  HMODULE module = detail::LoadModule(FileName, why);
  if (module == nullptr) throw EPackageError("Can't load package " + FileName + ": " + why);
  try {
    auto info = Export<TGetPackageInfoTable>(module, kPackageInfoExport, FileName)();
    if (info == nullptr || info->Size < sizeof(TPackageInfoTable))
      throw EPackageError("Can't load package " + FileName +
                          ": its package information is invalid");
    // The runtime package, compared by SameText, is the only requirement accepted; a null or empty
    // list passes.
    for (const AnsiString& required : Names(info->Requires))
      if (!SameText(required, kRuntimePackageName))
        throw EPackageError("Can't load package " + FileName + ": it requires package " + required +
                            ", which this host does not provide");
    // Called only for the exception it throws when the export is missing. Checking before the
    // initializer runs means a refused package has not been started.
    Export<TRegisterProc>(module, kRegisterExport, FileName);
    Export<TFinalizePackage>(module, kFinalizePackageExport, FileName);
    Export<TInitializePackage>(module, kInitializePackageExport, FileName)(&kRuntime);
    Host().With([&](THost& h) { h.Packages[module] = TLoaded{FileName, false, {}}; });
  } catch (...) {
    // Reached after a successful load only, so a module that is refused does not stay mapped.
    detail::UnloadModule(module);
    throw;
  }
  return module;
}

TPackageDescription GetPackageDescription(HMODULE Module) {
  // Returns a copy, as a reference into the map could dangle once the lock is released. An unknown
  // module throws here, before its exports are touched.
  const AnsiString fileName = Host().With([&](THost& h) { return Loaded(h, Module).FileName; });
  const TPackageInfoTable* info =
      Export<TGetPackageInfoTable>(Module, kPackageInfoExport, fileName)();
  TPackageDescription d;
  d.FileName = fileName;
  d.Description = info->Description != nullptr ? info->Description : "";
  d.Requires = Names(info->Requires);
  d.Contains = Names(info->Contains);
  d.DesignOnly = (info->Flags & pfDesignOnly) != 0;
  d.RunOnly = (info->Flags & pfRunOnly) != 0;
  return d;
}

void RegisterPackage(HMODULE Module) {
  AnsiString fileName;
  // The test and the mark are made in one locked step, so of two threads only one gets true and
  // runs the procedure.
  const bool first = Host().With([&](THost& h) {
    TLoaded& p = Loaded(h, Module);
    if (p.Registered) return false;
    p.Registered = true;
    fileName = p.FileName;
    h.Registering = Module;
    return true;
  });
  if (!first) return;
  // Clears the mark whether the procedure returns or throws. It is declared after the early
  // return, so a repeated call cannot wipe the mark of a registration still running.
  struct TDone {
    ~TDone() {
      Host().With([](THost& h) { h.Registering = nullptr; });
    }
  } done;
  Export<TRegisterProc>(Module, kRegisterExport, fileName)();
}

std::vector<TComponentClass> PackageClasses(HMODULE Module) {
  // The caller gets its own list, which later registrations do not change.
  return Host().With([&](THost& h) { return Loaded(h, Module).Classes; });
}

void UnloadPackage(HMODULE Module) {
  // Moved, not copied: this runs in destructors, where a failed allocation
  // could only abort.
  const TLoaded p = Host().With([&](THost& h) {
    // Loaded throws for an unknown module before anything is changed. The emptied entry is erased
    // under the same lock, so no other thread sees it.
    TLoaded loaded = std::move(Loaded(h, Module));
    h.Packages.erase(Module);
    return loaded;
  });
  for (TComponentClass c : p.Classes) RemoveFromPalette(c);
  // The finalizer lives in the module, so it has to run before UnloadModule; LoadPackage has
  // already checked that it is exported.
  reinterpret_cast<TFinalizePackage>(detail::ModuleSymbol(Module, kFinalizePackageExport))();
  detail::UnloadModule(Module);
}

}  // namespace tsha
