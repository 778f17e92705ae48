// Stand-in for the platform's packages: shared libraries that a design host
// loads at run time, whose Register procedure fills the component palette.
//
// A package exports, with C linkage:
//   GetPackageInfoTable  its description, required packages, units and flags
//   InitializePackage    links it to the host's runtime package (our "vcl40")
//   FinalizePackage      undoes that before it unloads
//   Register             its unit's registration procedure
//   GetResourceTable     its resources (see resources.h)
#pragma once

#include <cstdint>
#include <vector>

#include "tsha/platform/palette.h"
#include "tsha/platform/resources.h"
#include "tsha/platform/sysutils.h"

namespace tsha {

// The runtime package this platform layer answers to.
inline constexpr const char* kRuntimePackageName = "vcl40";

enum TPackageFlag : std::uint32_t {
  pfDesignOnly = 0x01,
  pfRunOnly = 0x02,
};

struct TPackageInfoTable {
  std::uint32_t Size;  // sizeof(TPackageInfoTable)
  const char* Description;
  const char* const* Requires;  // ended by nullptr
  const char* const* Contains;  // units, ended by nullptr
  std::uint32_t Flags;          // TPackageFlag bits
};

// What the host hands a package: the services of the runtime package.
struct TPackageRuntime {
  std::uint32_t Size;  // sizeof(TPackageRuntime)
  const char* Name;    // kRuntimePackageName
  TRegisterComponentsProc RegisterComponentsProc;
};

inline constexpr const char* kPackageInfoExport = "GetPackageInfoTable";
inline constexpr const char* kInitializePackageExport = "InitializePackage";
inline constexpr const char* kFinalizePackageExport = "FinalizePackage";
inline constexpr const char* kRegisterExport = "Register";
using TGetPackageInfoTable = const TPackageInfoTable* (*)();
using TInitializePackage = void (*)(const TPackageRuntime*);
using TFinalizePackage = void (*)();
using TRegisterProc = void (*)();

class EPackageError : public Exception {
 public:
  using Exception::Exception;
};

struct TPackageDescription {
  AnsiString FileName;
  AnsiString Description;
  std::vector<AnsiString> Requires;
  std::vector<AnsiString> Contains;
  bool DesignOnly = false;
  bool RunOnly = false;
};

// Loads a package and links it to this host. Raises EPackageError naming the
// file when it cannot be loaded, lacks a package's exports, or requires a
// package other than kRuntimePackageName.
HMODULE LoadPackage(const AnsiString& FileName);
TPackageDescription GetPackageDescription(HMODULE Module);
// Calls the package's Register: its classes land on this host's palette and
// in its class registry. Once per package.
void RegisterPackage(HMODULE Module);
// The classes the package registered.
std::vector<TComponentClass> PackageClasses(HMODULE Module);
// Removes the package's classes from the palette and the registry, then
// unloads it. Components of its classes must be gone by then.
void UnloadPackage(HMODULE Module);

}  // namespace tsha
