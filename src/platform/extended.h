// The x87 80-bit extended float of stored forms, converted without relying on
// the compiler's long double having that layout.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tsha::form {

using TExtendedBytes = std::array<std::uint8_t, 10>;

long double ExtendedToLongDouble(const TExtendedBytes& Bytes);
TExtendedBytes LongDoubleToExtended(long double Value);

// The platform's FloatToStr: up to 15 significant digits, fixed notation for
// moderate exponents, otherwise "1.5E20". More digits are used only where 15
// would not read back as the same value (of the given precision).
// Decimal text to a float, whatever the locale. Numbers too small for a normal
// value give the nearest denormal (or zero); false when the text is not a
// number or too large for the type.
bool TextToFloat(const std::string& Text, float& Value);
bool TextToFloat(const std::string& Text, double& Value);
bool TextToFloat(const std::string& Text, long double& Value);

enum class TFloatKind : std::uint8_t { Extended, Double, Single };
std::string FloatToText(long double Value, TFloatKind Kind);

}  // namespace tsha::form
