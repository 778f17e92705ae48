// A module's version, as Windows reads it: GetFileVersionInfoW on the module's
// file, then VerQueryValueW for each value.
// Ours first: windows.h defines some of its names as macros.
#include "tsha/platform/version_info.h"
#include "wide_text_win32.h"

#include <windows.h>

#include <cstdio>
#include <vector>

namespace tsha {

TVersionInfo ModuleVersion(HMODULE Module) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(static_cast<::HMODULE>(Module), path.data(),
                                         static_cast<DWORD>(path.size()));
    if (n == 0) throw EResNotFound("Resource 1 not found: " + Win32ErrorMessage(::GetLastError()));
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
  std::vector<std::uint8_t> block(size);
  if (size == 0 || !::GetFileVersionInfoW(path.c_str(), 0, size, block.data()))
    throw EResNotFound("Resource 1 not found");

  // The strings' keys and order come from the block itself; every value the
  // system can answer for is taken from VerQueryValueW.
  TVersionInfo v = ParseVersionResource(block.data(), block[0] | block[1] << 8);
  void* value = nullptr;
  UINT length = 0;
  if (!::VerQueryValueW(block.data(), L"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO))
    throw EResNotFound("Resource 1 has no fixed version information");
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  const auto words = [](DWORD ms, DWORD ls) {
    return std::array<std::uint16_t, 4>{HIWORD(ms), LOWORD(ms), HIWORD(ls), LOWORD(ls)};
  };
  v.FileVersion = words(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
  v.ProductVersion = words(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
  v.FileFlags = fixed->dwFileFlags;
  v.FileOS = fixed->dwFileOS;
  v.FileType = fixed->dwFileType;
  v.FileSubtype = fixed->dwFileSubtype;
  if (::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length) &&
      length >= 4) {
    v.Language = static_cast<const WORD*>(value)[0];
    v.CodePage = static_cast<const WORD*>(value)[1];
  }
  wchar_t table[9];
  std::swprintf(table, 9, L"%04x%04x", v.Language, v.CodePage);
  for (auto& [key, text] : v.Strings) {
    const std::wstring query =
        L"\\StringFileInfo\\" + std::wstring(table) + L"\\" + Utf8ToWide(key);
    if (::VerQueryValueW(block.data(), query.c_str(), &value, &length))
      text = WideToUtf8(static_cast<const wchar_t*>(value));
  }
  return v;
}

}  // namespace tsha
