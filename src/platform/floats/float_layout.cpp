/*
 * Translates between raw float encodings and TExactFloat, whose Significand is a whole number, so
 * the exponents here are offset by the fraction width as well as the bias. Double and Single share
 * one pair of templates, while Extended has its own code because it stores its top bit explicitly.
 * Decoders reject an encoding before touching Value; encoders check nothing and depend on
 * canonical input.
 */
#include "float_layout.h"

namespace tsha::form {

namespace {

constexpr std::uint64_t kTopBit = std::uint64_t{1} << 63;
constexpr int kExtendedBias = 16383;
constexpr int kExtendedDenormalExponent = 1 - kExtendedBias - 63;

// Double and Single: a hidden top bit, Fraction bits below it.
template <class Bits>
bool DecodeIeee(Bits B, int Fraction, int Bias, TExactFloat& Value) {
  const int width = 8 * static_cast<int>(sizeof(Bits));
  const Bits mask = (Bits{1} << Fraction) - 1;
  const int biased = static_cast<int>((B >> Fraction) & ((Bits{1} << (width - 1 - Fraction)) - 1));
  const int allOnes = (1 << (width - 1 - Fraction)) - 1;
  if (biased == allOnes) return false;
  Value.Negative = (B >> (width - 1)) != 0;
  Value.Significand = B & mask;
  // A zero exponent field marks a denormal or zero, which has no hidden bit.
  if (biased != 0) Value.Significand |= std::uint64_t{1} << Fraction;
  // Denormals use the exponent of field 1, so they continue the smallest normals without a gap.
  // Double 1.0 has field 1023 and gives 2^52 * 2^-52.
  Value.Exponent = (biased == 0 ? 1 : biased) - Bias - Fraction;
  // Zero gets one fixed exponent, so that equal zeros compare equal; the sign is kept.
  if (Value.Significand == 0) Value.Exponent = 0;
  return true;
}

template <class Bits>
Bits EncodeIeee(const TExactFloat& Value, int Fraction, int Bias) {
  const int width = 8 * static_cast<int>(sizeof(Bits));
  Bits b = Value.Negative ? Bits{1} << (width - 1) : 0;
  const std::uint64_t hidden = std::uint64_t{1} << Fraction;
  // A significand without the hidden bit is denormal or zero: its exponent field stays 0 and
  // Value.Exponent is not consulted.
  if (Value.Significand >= hidden) {
    b |= static_cast<Bits>(static_cast<Bits>(Value.Exponent + Fraction + Bias) << Fraction);
    b |= static_cast<Bits>(Value.Significand - hidden);
  } else {
    b |= static_cast<Bits>(Value.Significand);
  }
  return b;
}

}  // namespace

bool DecodeExtended(const TExtendedBytes& Bytes, TExactFloat& Value) {
  std::uint64_t mantissa = 0;
  // The bytes are stored least significant first, so the loop starts from the last mantissa byte.
  for (int i = 7; i >= 0; --i) mantissa = mantissa << 8 | Bytes[static_cast<std::size_t>(i)];
  const unsigned top = static_cast<unsigned>(Bytes[9]) << 8 | Bytes[8];
  const int biased = static_cast<int>(top & 0x7FFF);
  const bool integerBit = (mantissa & kTopBit) != 0;
  // The integer bit is explicit: set exactly when the exponent is not zero.
  if (biased == 0x7FFF || integerBit != (biased != 0)) return false;
  Value.Negative = (top & 0x8000) != 0;
  Value.Significand = mantissa;
  Value.Exponent = mantissa == 0 ? 0 : (biased == 0 ? 1 : biased) - kExtendedBias - 63;
  return true;
}

TExtendedBytes EncodeExtended(const TExactFloat& Value) {
  unsigned top = Value.Negative ? 0x8000u : 0u;
  // The smallest normal shares the denormal exponent, -16445, and needs field 1, hence the + 1.
  // For 1.0, Exponent is -63 and the field becomes 16383.
  if (Value.Significand >= kTopBit)
    top |= static_cast<unsigned>(Value.Exponent - kExtendedDenormalExponent + 1);
  TExtendedBytes out{};
  for (int i = 0; i < 8; ++i)
    out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(Value.Significand >> (8 * i));
  out[8] = static_cast<std::uint8_t>(top);
  out[9] = static_cast<std::uint8_t>(top >> 8);
  return out;
}

bool DecodeDouble(std::uint64_t Bits, TExactFloat& Value) {
  return DecodeIeee<std::uint64_t>(Bits, 52, 1023, Value);
}
bool DecodeSingle(std::uint32_t Bits, TExactFloat& Value) {
  return DecodeIeee<std::uint32_t>(Bits, 23, 127, Value);
}
std::uint64_t EncodeDouble(const TExactFloat& Value) {
  return EncodeIeee<std::uint64_t>(Value, 52, 1023);
}
// The significand must be below 2^24; a wider one would spill into the exponent field.
std::uint32_t EncodeSingle(const TExactFloat& Value) {
  return EncodeIeee<std::uint32_t>(Value, 23, 127);
}

}  // namespace tsha::form
