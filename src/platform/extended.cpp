/*
 * Converts between the ten-byte extended format and long double, and writes floating-point values
 * as decimal text. The format is read and built from integers, so the layout of long double in
 * memory does not matter. FloatToText tries growing precision: Digits rounds, Format lays out the
 * text, and ReadsBack decides whether the text is exact enough to stop.
 */
#include "extended.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace tsha::form {

namespace {

constexpr int kBias = 16383;
constexpr int kFloatToStrPrecision = 15;

}  // namespace

long double ExtendedToLongDouble(const TExtendedBytes& Bytes) {
  std::uint64_t mantissa = 0;
  // The lowest byte comes first in memory, so the loop starts from the highest.
  for (int i = 7; i >= 0; --i) mantissa = mantissa << 8 | Bytes[static_cast<std::size_t>(i)];
  const unsigned top = static_cast<unsigned>(Bytes[9]) << 8 | Bytes[8];
  const bool negative = (top & 0x8000) != 0;
  const int exponent = static_cast<int>(top & 0x7FFF);
  // For 1.0 the mantissa is 2^63 and the exponent 16383, so the scaling below is by 16383 - 16383
  // - 63 = -63 and gives 1.
  long double v;
  if (exponent == 0x7FFF) {
    // The shift drops the explicit integer bit; if nothing else is set the value is an infinity,
    // otherwise a NaN.
    v = (mantissa << 1) == 0 ? HUGE_VALL : std::nanl("");
  } else {
    // The integer bit is explicit, so denormals need no special case beyond
    // their exponent of 1 - bias.
    v = std::ldexp(static_cast<long double>(mantissa), (exponent == 0 ? 1 : exponent) - kBias - 63);
  }
  return negative ? -v : v;
}

TExtendedBytes LongDoubleToExtended(long double Value) {
  TExtendedBytes out{};
  std::uint64_t mantissa = 0;
  unsigned exponent = 0;
  // Unlike a comparison with zero, this also sees the sign of a negative zero.
  const bool negative = std::signbit(Value);
  const long double a = std::fabs(Value);
  if (std::isnan(a)) {
    exponent = 0x7FFF;
    mantissa = 0xC000000000000000ULL;
  } else if (std::isinf(a)) {
    exponent = 0x7FFF;
    mantissa = 0x8000000000000000ULL;
  } else if (a != 0) {
    int e = 0;
    const long double f = std::frexp(a, &e);  // a = f * 2^e, f in [0.5, 1)
    // frexp gives a fraction from 0.5, the format counts from 1, hence e - 1: for 1.0, e is 1 and
    // biased is 16383.
    int biased = e - 1 + kBias;
    // Too large for the exponent field, so it is stored as infinity.
    if (biased >= 0x7FFF) {
      exponent = 0x7FFF;
      mantissa = 0x8000000000000000ULL;
    } else if (biased <= 0) {
      // Scales by 16445, the exact inverse of the denormal case in reading.
      mantissa = static_cast<std::uint64_t>(std::ldexp(a, kBias - 1 + 63));
      exponent = 0;
    } else {
      // f * 2^64 lies in [2^63, 2^64), so it fits and its top bit is the integer bit.
      mantissa = static_cast<std::uint64_t>(std::ldexp(f, 64));
      exponent = static_cast<unsigned>(biased);
    }
  }
  for (int i = 0; i < 8; ++i)
    out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(mantissa >> (8 * i));
  const unsigned top = exponent | (negative ? 0x8000u : 0u);
  out[8] = static_cast<std::uint8_t>(top);
  out[9] = static_cast<std::uint8_t>(top >> 8);
  return out;
}

namespace {

// Significant digits (no trailing zeros) and the decimal exponent of the
// first digit, for Value rounded to Precision digits.
void Digits(long double Value, int Precision, std::string& digits, int& exponent) {
  char buf[64];
  const auto r =
      std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::scientific, Precision - 1);
  const std::string text(buf, r.ptr);
  const auto e = text.find('e');
  digits.clear();
  for (std::size_t i = 0; i < e; ++i)
    if (text[i] >= '0' && text[i] <= '9') digits += text[i];
  // 1234.5 gives the digits 12345 and the exponent 3.
  exponent = std::stoi(text.substr(e + 1));
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

std::string Format(const std::string& digits, int exponent) {
  std::string s;
  // The platform's "digits before the point", and its switch to scientific.
  const int before = exponent + 1;
  const auto n = static_cast<std::size_t>(before > 0 ? before : 0);
  // Digits 12345 with exponent 3 give 1234.5; 0.0001 is still written out, while 0.00001 becomes
  // 1E-5.
  if (before > kFloatToStrPrecision || before < -3) {
    s.append(digits, 0, 1);
    if (digits.size() > 1) s.append(1, '.').append(digits, 1);
    s.append(1, 'E').append(std::to_string(exponent));
  } else if (before <= 0) {
    s.append("0.").append(static_cast<std::size_t>(-before), '0').append(digits);
  } else if (n >= digits.size()) {
    s.append(digits).append(n - digits.size(), '0');
  } else {
    s.append(digits, 0, n).append(1, '.').append(digits, n);
  }
  return s;
}

// Compares in the precision of Kind, so a Single can stop at fewer digits than an Extended.
bool ReadsBack(const std::string& text, long double Value, TFloatKind Kind) {
  switch (Kind) {
    case TFloatKind::Single: {
      float f = 0;
      return TextToFloat(text, f) && f == static_cast<float>(Value);
    }
    case TFloatKind::Double: {
      double d = 0;
      return TextToFloat(text, d) && d == static_cast<double>(Value);
    }
    case TFloatKind::Extended:
      break;
  }
  long double x = 0;
  return TextToFloat(text, x) && x == Value;
}

}  // namespace

std::string FloatToText(long double Value, TFloatKind Kind) {
  // Covers negative zero as well, which loses its sign here.
  if (Value == 0) return "0";
  const bool negative = Value < 0;
  const long double a = std::fabs(Value);
  std::string text;
  // The double nearest to 0.1 stops at 15 digits, the sum 0.1 + 0.2 needs 17. If no text reads
  // back, the one with 21 digits is kept.
  for (int precision = kFloatToStrPrecision; precision <= 21; ++precision) {
    std::string digits;
    int exponent = 0;
    Digits(a, precision, digits, exponent);
    text = Format(digits, exponent);
    if (ReadsBack(text, a, Kind)) break;
  }
  return negative ? "-" + text : text;
}

}  // namespace tsha::form
