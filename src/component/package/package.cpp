// The package's exports: its metadata and the unit's Register procedure. Its
// resources come from resource_table_posix.cpp or, on Windows, tsha_package.rc.
#include "tsha/platform/package.h"
#include "tsha/sha.h"

namespace {

constexpr const char* kRequires[] = {tsha::kRuntimePackageName, nullptr};
constexpr const char* kContains[] = {"SHA", nullptr};

// Neither design-only nor run-only: the same package serves both.
const tsha::TPackageInfoTable kPackageInfo = {
    sizeof(tsha::TPackageInfoTable), "Velmor Secure Hash Algorithm", kRequires, kContains, 0};

}  // namespace

extern "C" {

TSHA_PACKAGE_EXPORT const tsha::TPackageInfoTable* GetPackageInfoTable() {
  return &kPackageInfo;
}

TSHA_PACKAGE_EXPORT void Register() {
  tsha::Register();
}

}  // extern "C"
