// The stored layouts of Extended (x87 80-bit), Double and Single values, read
// and written bit by bit, without relying on the host's own float types.
#pragma once

#include <array>
#include <cstdint>

#include "float_text.h"

namespace tsha::form {

using TExtendedBytes = std::array<std::uint8_t, 10>;

// False for infinities and NaNs, and for the Extended encodings an x87
// refuses as operands (unnormals, pseudo-denormals), which no text names.
bool DecodeExtended(const TExtendedBytes& Bytes, TExactFloat& Value);
bool DecodeDouble(std::uint64_t Bits, TExactFloat& Value);
bool DecodeSingle(std::uint32_t Bits, TExactFloat& Value);

// Value must be canonical for the kind, as TextToFloat gives it.
TExtendedBytes EncodeExtended(const TExactFloat& Value);
std::uint64_t EncodeDouble(const TExactFloat& Value);
std::uint32_t EncodeSingle(const TExactFloat& Value);

}  // namespace tsha::form
