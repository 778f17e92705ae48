// The package as Windows sees it: a DLL exporting only its entry points, whose
// palette bitmap, icon and version are real Win32 resources.
#include <gtest/gtest.h>

#include "tsha/platform/package.h"

#include <windows.h>

namespace {

struct TLibrary {
  ::HMODULE Handle = ::LoadLibraryW(L"" TSHA_PACKAGE_PATH);
  ~TLibrary() {
    if (Handle != nullptr) ::FreeLibrary(Handle);
  }
};

DWORD ResourceSize(::HMODULE Module, LPCWSTR Name, LPCWSTR Type) {
  const HRSRC found = ::FindResourceW(Module, Name, Type);
  if (found == nullptr || ::LoadResource(Module, found) == nullptr) return 0;
  return ::SizeofResource(Module, found);
}

TEST(WindowsPackage, ExportsOnlyItsEntryPoints) {
  const TLibrary dll;
  ASSERT_NE(dll.Handle, nullptr) << ::GetLastError();
  for (const char* name : {tsha::kPackageInfoExport, tsha::kInitializePackageExport,
                           tsha::kFinalizePackageExport, tsha::kRegisterExport})
    EXPECT_NE(::GetProcAddress(dll.Handle, name), nullptr) << name;
  // Resources are the system's own, not a table; the library inside stays private.
  for (const char* name : {tsha::kResourceTableExport, "_ZN4tsha4TSHA4InitEv"})
    EXPECT_EQ(::GetProcAddress(dll.Handle, name), nullptr) << name;
}

TEST(WindowsPackage, CarriesItsImagesAndVersionAsWin32Resources) {
  const TLibrary dll;
  ASSERT_NE(dll.Handle, nullptr) << ::GetLastError();
  // A BITMAP resource is the BMP without its 14-byte file header.
  EXPECT_EQ(ResourceSize(dll.Handle, L"TSHA", MAKEINTRESOURCEW(2)), 40u + 256u * 4u + 20u * 20u);
  // An icon is a group directory (6 bytes and 14 a size) and one image.
  EXPECT_EQ(ResourceSize(dll.Handle, L"MAINICON", MAKEINTRESOURCEW(14)), 6u + 14u);
  const HICON icon = ::LoadIconW(dll.Handle, L"MAINICON");
  EXPECT_NE(icon, nullptr);
  EXPECT_GT(ResourceSize(dll.Handle, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16)), 0u);

  wchar_t path[MAX_PATH];
  ASSERT_GT(::GetModuleFileNameW(dll.Handle, path, MAX_PATH), 0u);
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(path, &ignored);
  ASSERT_GT(size, 0u);
  std::vector<std::uint8_t> block(size);
  ASSERT_TRUE(::GetFileVersionInfoW(path, 0, size, block.data()));
  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(
      ::VerQueryValueW(block.data(), L"\\StringFileInfo\\040704e4\\FileVersion", &value, &length));
  EXPECT_STREQ(static_cast<const wchar_t*>(value), L"1.0.0.0");
}

}  // namespace
