// Exact conversion between decimal text and the binary floats of stored
// forms, in integer arithmetic: the result is the same on every host,
// whatever its long double or locale.
#pragma once

#include <cstdint>
#include <string>

namespace tsha::form {

enum class TFloatKind : std::uint8_t { Extended, Double, Single };

// A finite float, exactly (-1)^Negative * Significand * 2^Exponent. Values
// of a kind are kept canonical: a normal one has the top bit of its
// precision set, a denormal one the smallest exponent; zero has Significand 0.
struct TExactFloat {
  bool Negative = false;
  std::uint64_t Significand = 0;
  int Exponent = 0;
  bool operator==(const TExactFloat&) const = default;
};

// Decimal text ("-1.5", "1E-5") to the nearest value of Kind, ties to even;
// below the smallest denormal it rounds to zero. False when the text is not
// a number or too large for Kind.
bool TextToFloat(const std::string& Text, TFloatKind Kind, TExactFloat& Value);

// The platform's FloatToStr: up to 15 significant digits, fixed notation for
// moderate exponents, otherwise "1.5E20"; more digits only where 15 would
// not read back as the same value of Kind. Zero is "0", or "-0".
std::string FloatToText(const TExactFloat& Value, TFloatKind Kind);

// Decimal text to the nearest integer, halves away from zero (a Currency
// value scaled by 10000); false when not a number or past 64 bits.
bool TextToInteger(const std::string& Text, std::int64_t& Value);

}  // namespace tsha::form
