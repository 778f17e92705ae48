/*
 * Loads component packages from shared libraries, runs their registration and unloads them again.
 * LoadPackage checks a module's information table and exports, initializes it with kRuntime and
 * enters it in the host's map, which the other calls look it up in. While RegisterPackage runs a
 * package's register procedure, the classes it reports come back through HostRegisterComponents
 * and are credited to the module in Registering. UnloadPackage uses that list to clear the
 * palette. One mutex guards the shared state and is not held while package code runs.
 */
#include "tsha/platform/package.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "module_loader.h"

namespace tsha {

namespace {

struct TLoaded {
  AnsiString FileName;
  bool Registered = false;
  std::vector<TComponentClass> Classes;
};

struct THost {
  std::mutex Lock;
  std::map<HMODULE, TLoaded> Packages;
  // Set only for the length of that call; null otherwise, which matches no entry in Packages.
  HMODULE Registering = nullptr;  // the package whose Register is running
};

THost& Host() {
  static THost host;
  return host;
}

// Throws for a missing symbol, so the result is never null. F must match the real signature, since
// the cast cannot check it.
template <class F>
F Export(HMODULE Module, const char* Name, const AnsiString& FileName) {
  void* symbol = detail::ModuleSymbol(Module, Name);
  if (symbol == nullptr)
    throw EPackageError("Can't load package " + FileName + ": it does not export " + Name);
  return reinterpret_cast<F>(symbol);
}

// The package's RegisterComponents arrives here, in the host's copy of the platform.
void HostRegisterComponents(const AnsiString& Page, const TComponentClass* Classes, int Count) {
  // Done before the lock is taken, and also when no package is registering; only the bookkeeping
  // below needs an entry.
  AddToPalette(Page, Classes, Count);
  THost& h = Host();
  std::lock_guard<std::mutex> guard(h.Lock);
  auto it = h.Packages.find(h.Registering);
  if (it == h.Packages.end()) return;
  for (int i = 0; i < Count; ++i)
    if (std::find(it->second.Classes.begin(), it->second.Classes.end(), Classes[i]) ==
        it->second.Classes.end())
      it->second.Classes.push_back(Classes[i]);
}

const TPackageRuntime kRuntime = {sizeof(TPackageRuntime), kRuntimePackageName,
                                  &HostRegisterComponents};

// The list ends at a null pointer; a null list counts as empty.
std::vector<AnsiString> Names(const char* const* List) {
  std::vector<AnsiString> names;
  for (; List != nullptr && *List != nullptr; ++List) names.emplace_back(*List);
  return names;
}

// The caller must hold the host's lock and keep it for as long as it uses the reference.
TLoaded& Loaded(HMODULE Module) {
  THost& h = Host();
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
    for (const AnsiString& required : Names(info->Requires))
      if (!SameText(required, kRuntimePackageName))
        throw EPackageError("Can't load package " + FileName + ": it requires package " + required +
                            ", which this host does not provide");
    // The result is dropped on purpose: this and the next line only make sure that the exports
    // needed by RegisterPackage and UnloadPackage exist before the package is initialized.
    Export<TRegisterProc>(module, kRegisterExport, FileName);
    Export<TFinalizePackage>(module, kFinalizePackageExport, FileName);
    Export<TInitializePackage>(module, kInitializePackageExport, FileName)(&kRuntime);
    THost& h = Host();
    std::lock_guard<std::mutex> guard(h.Lock);
    h.Packages[module] = TLoaded{FileName, false, {}};
  } catch (...) {
    detail::UnloadModule(module);
    throw;
  }
  return module;
}

TPackageDescription GetPackageDescription(HMODULE Module) {
  AnsiString fileName;
  {
    // Copies the name out, so that the lock is free again when the module's own function is
    // called.
    THost& h = Host();
    std::lock_guard<std::mutex> guard(h.Lock);
    fileName = Loaded(Module).FileName;
  }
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
  THost& h = Host();
  AnsiString fileName;
  {
    std::lock_guard<std::mutex> guard(h.Lock);
    TLoaded& p = Loaded(Module);
    if (p.Registered) return;
    // Set before the procedure runs, so a second call returns at once, even while the first is
    // still busy.
    p.Registered = true;
    fileName = p.FileName;
    h.Registering = Module;
  }
  try {
    // Must run unlocked: HostRegisterComponents takes the same mutex, which is not recursive, and
    // would deadlock.
    Export<TRegisterProc>(Module, kRegisterExport, fileName)();
  } catch (...) {
    std::lock_guard<std::mutex> guard(h.Lock);
    h.Registering = nullptr;
    throw;
  }
  std::lock_guard<std::mutex> guard(h.Lock);
  h.Registering = nullptr;
}

std::vector<TComponentClass> PackageClasses(HMODULE Module) {
  THost& h = Host();
  std::lock_guard<std::mutex> guard(h.Lock);
  return Loaded(Module).Classes;
}

void UnloadPackage(HMODULE Module) {
  THost& h = Host();
  TLoaded p;
  {
    std::lock_guard<std::mutex> guard(h.Lock);
    p = Loaded(Module);
    h.Packages.erase(Module);
  }
  // Palette first, then the package's finalizer, then the module itself, because the finalizer's
  // code is gone once the module is unloaded.
  for (TComponentClass c : p.Classes) RemoveFromPalette(c);
  reinterpret_cast<TFinalizePackage>(detail::ModuleSymbol(Module, kFinalizePackageExport))();
  detail::UnloadModule(Module);
}

}  // namespace tsha
