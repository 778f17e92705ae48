// Appending little-endian integers to a byte string, for the binary resources
// (bitmaps, icons, version information).
#pragma once

#include <cstdint>
#include <string>

namespace tsha::detail {

inline void Put16(std::string& s, std::uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}

inline void Put32(std::string& s, std::uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

}  // namespace tsha::detail
