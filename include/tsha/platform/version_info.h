// Stand-in for the platform's version resource: a VS_VERSIONINFO block with
// the fixed numeric part and one string table.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tsha/platform/resources.h"
#include "tsha/platform/sysutils.h"

namespace tsha {

inline constexpr std::uint32_t VOS__WINDOWS32 = 0x00000004;
inline constexpr std::uint32_t VFT_APP = 0x00000001;

struct TVersionInfo {
  std::array<std::uint16_t, 4> FileVersion{};  // major, minor, release, build
  std::array<std::uint16_t, 4> ProductVersion{};
  std::uint32_t FileFlags = 0;
  std::uint32_t FileOS = VOS__WINDOWS32;
  std::uint32_t FileType = VFT_APP;
  std::uint32_t FileSubtype = 0;
  std::uint16_t Language = 0;
  std::uint16_t CodePage = 0;
  // Key and value, in order (ASCII).
  std::vector<std::pair<AnsiString, AnsiString>> Strings;
};

// "1.0.0.0".
AnsiString VersionText(const std::array<std::uint16_t, 4>& Version);

// The VS_VERSIONINFO bytes (UTF-16 keys, 32-bit aligned blocks).
std::string BuildVersionResource(const TVersionInfo& Info);
// Raises EReadError when Data is not a well-formed VS_VERSIONINFO block.
TVersionInfo ParseVersionResource(const void* Data, std::size_t Size);

// The version resource of a loaded module: its resource "1" of type
// RT_VERSION, read on Windows through GetFileVersionInfoW and VerQueryValueW.
// Raises EResNotFound when the module has none.
TVersionInfo ModuleVersion(HMODULE Module);

}  // namespace tsha
