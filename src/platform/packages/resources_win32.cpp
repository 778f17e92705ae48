// Resources of a Windows module: the real Win32 resources, found with
// FindResourceW. A bitmap or an icon comes back as the whole file it was
// compiled from (a BMP with its file header, an ICO with its images), as on
// other systems; other types come back as they are stored.
#include "tsha/platform/resources.h"

#include <windows.h>
// The system's macros of these names would rename ours.
#undef FindResource
#undef RT_BITMAP
#undef RT_ICON
#undef RT_VERSION

#include <cctype>
#include <cstring>
#include <list>
#include <mutex>
#include <string>

#include "little_endian.h"
#include "resource_cache_win32.h"
#include "wide_text_win32.h"

namespace tsha {
namespace {

using detail::Put16;
using detail::Put32;

struct TRebuilt {
  HMODULE Module;
  AnsiString Name, Type;
  std::string Bytes;
  TResourceEntry Entry;
};

struct TCache {
  std::mutex Lock;
  std::list<TRebuilt> Entries;  // stable addresses
};

TCache& Cache() {
  static TCache cache;
  return cache;
}

// A name of digits only is a numeric identifier, as "#1" would be.
std::wstring IdText(const AnsiString& Name) {
  return Utf8ToWide(!Name.empty() && Name.find_first_not_of("0123456789") == AnsiString::npos
                        ? "#" + Name
                        : Name);
}

bool Load(::HMODULE Module, LPCWSTR Name, LPCWSTR Type, const std::uint8_t*& Data, DWORD& Size) {
  const HRSRC found = ::FindResourceW(Module, Name, Type);
  if (found == nullptr) return false;
  const HGLOBAL loaded = ::LoadResource(Module, found);
  if (loaded == nullptr) return false;
  Data = static_cast<const std::uint8_t*>(::LockResource(loaded));
  Size = ::SizeofResource(Module, found);
  return Data != nullptr;
}

std::uint32_t Get32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t Get16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// A BITMAP resource is a BMP file without its 14-byte file header.
bool BitmapFile(::HMODULE Module, const std::wstring& Name, std::string& File) {
  const std::uint8_t* d = nullptr;
  DWORD n = 0;
  if (!Load(Module, Name.c_str(), MAKEINTRESOURCEW(2), d, n) || n < 40) return false;
  const std::uint32_t header = Get32(d);
  const std::uint16_t bits = Get16(d + 14);
  std::uint32_t colours = Get32(d + 32);
  if (colours == 0 && bits <= 8) colours = 1u << bits;
  Put16(File, 0x4D42);  // "BM"
  Put32(File, 14 + n);
  Put32(File, 0);
  Put32(File, 14 + header + colours * 4);
  File.append(reinterpret_cast<const char*>(d), n);
  return true;
}

// An ICON is a group directory naming one ICON image resource per size.
bool IconFile(::HMODULE Module, const std::wstring& Name, std::string& File) {
  const std::uint8_t* dir = nullptr;
  DWORD n = 0;
  if (!Load(Module, Name.c_str(), MAKEINTRESOURCEW(14), dir, n) || n < 6) return false;
  const std::uint16_t count = Get16(dir + 4);
  if (n < 6u + 14u * count) return false;
  File.append(reinterpret_cast<const char*>(dir), 6);
  std::string images;
  std::uint32_t at = 6 + 16u * count;
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::uint8_t* e = dir + 6 + 14 * i;
    const std::uint8_t* image = nullptr;
    DWORD size = 0;
    if (!Load(Module, MAKEINTRESOURCEW(Get16(e + 12)), MAKEINTRESOURCEW(3), image, size))
      return false;
    File.append(reinterpret_cast<const char*>(e), 8);
    Put32(File, size);
    Put32(File, at + static_cast<std::uint32_t>(images.size()));
    images.append(reinterpret_cast<const char*>(image), size);
  }
  File += images;
  return true;
}

bool RawResource(::HMODULE Module, const std::wstring& Name, const AnsiString& Type,
                 std::string& Bytes) {
  const std::uint8_t* d = nullptr;
  DWORD n = 0;
  const bool found = SameText(Type, RT_VERSION)
                         ? Load(Module, Name.c_str(), MAKEINTRESOURCEW(16), d, n)
                         : Load(Module, Name.c_str(), Utf8ToWide(UpperCase(Type)).c_str(), d, n);
  if (found) Bytes.assign(reinterpret_cast<const char*>(d), n);
  return found;
}

}  // namespace

const TResourceEntry* FindResource(HMODULE Module, const AnsiString& Name, const AnsiString& Type) {
  if (Module == nullptr) return nullptr;
  TCache& cache = Cache();
  std::lock_guard<std::mutex> guard(cache.Lock);
  for (const TRebuilt& r : cache.Entries)
    if (r.Module == Module && SameText(r.Name, Name) && SameText(r.Type, Type)) return &r.Entry;
  auto* native = static_cast<::HMODULE>(Module);
  const std::wstring id = IdText(Name);
  std::string bytes;
  const bool found = SameText(Type, RT_BITMAP) ? BitmapFile(native, id, bytes)
                     : SameText(Type, RT_ICON) ? IconFile(native, id, bytes)
                                               : RawResource(native, id, Type, bytes);
  if (!found) return nullptr;
  TRebuilt& r = cache.Entries.emplace_back(TRebuilt{Module, Name, Type, std::move(bytes), {}});
  r.Entry = {r.Type.c_str(), r.Name.c_str(), r.Bytes.data(),
             static_cast<std::uint32_t>(r.Bytes.size())};
  return &r.Entry;
}

namespace detail {

void ForgetResources(HMODULE Module) {
  TCache& cache = Cache();
  std::lock_guard<std::mutex> guard(cache.Lock);
  cache.Entries.remove_if([&](const TRebuilt& r) { return r.Module == Module; });
}

}  // namespace detail
}  // namespace tsha
