// Stand-in for the platform's module resources: named, typed blocks of data
// that a loaded module (a package) carries, found by name and type.
#pragma once

#include <cstdint>

#include "tsha/platform/streams.h"
#include "tsha/platform/sysutils.h"

namespace tsha {

// A loaded module: the handle that LoadPackage returns.
using HMODULE = void*;

// Resource types. Our resources hold whole files: a bitmap is a complete BMP
// file and an icon a complete ICO file; a version resource is VS_VERSIONINFO.
inline constexpr const char* RT_BITMAP = "BITMAP";
inline constexpr const char* RT_ICON = "ICON";
inline constexpr const char* RT_VERSION = "VERSION";

struct TResourceEntry {
  const char* Type;
  const char* Name;
  const void* Data;
  std::uint32_t Size;
};

// A module with resources exports this function (C linkage, no arguments),
// returning its table ended by an entry whose Type is nullptr.
inline constexpr const char* kResourceTableExport = "GetResourceTable";
using TGetResourceTable = const TResourceEntry* (*)();

class EResNotFound : public Exception {
 public:
  using Exception::Exception;
};

// The resource of that name and type (both compared without regard to case), or nullptr.
const TResourceEntry* FindResource(HMODULE Module, const AnsiString& Name, const AnsiString& Type);

// A read-only stream over a resource. Raises EResNotFound "Resource X not found".
class TResourceStream : public TStream {
 public:
  TResourceStream(HMODULE Instance, const AnsiString& ResName, const AnsiString& ResType);

  std::int32_t Read(void* Buffer, std::int32_t Count) override;
  // Raises EStreamError: a resource cannot be written.
  std::int32_t Write(const void* Buffer, std::int32_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t Size() override { return FSize; }
  const std::uint8_t* Memory() const { return FData; }

 private:
  const std::uint8_t* FData = nullptr;
  std::int64_t FSize = 0;
  std::int64_t FPosition = 0;
};

}  // namespace tsha
