#include "float_text.h"

#include <algorithm>
#include <limits>

#include "big_natural.h"

namespace tsha::form {

namespace {

struct TFormat {
  int Precision;    // significand bits
  int MinExponent;  // of a normal value's top bit
  int MaxExponent;
};

TFormat FormatOf(TFloatKind Kind) {
  switch (Kind) {
    case TFloatKind::Double:
      return {53, -1022, 1023};
    case TFloatKind::Single:
      return {24, -126, 127};
    case TFloatKind::Extended:
      break;
  }
  return {64, -16382, 16383};
}

constexpr int kFloatToStrPrecision = 15;
// A halfway point between two Extended values has at most about 11,500
// significant digits, so digits past these can only tip a tie: one nonzero
// digit stands in for all of them.
constexpr std::size_t kMaxDigits = 12000;

// Decimal text as Digits * 10^Exponent, Digits without leading zeros (empty
// for zero).
struct TDecimal {
  bool Negative = false;
  std::string Digits;
  std::int64_t Exponent = 0;
};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool ParseDecimal(const std::string& Text, TDecimal& Out) {
  std::size_t i = 0;
  const std::size_t n = Text.size();
  Out = TDecimal();
  if (i < n && Text[i] == '-') {
    Out.Negative = true;
    ++i;
  }
  std::size_t mantissaDigits = 0;
  std::int64_t fraction = 0;
  bool dropped = false;
  const auto take = [&](char c) {
    ++mantissaDigits;
    if (Out.Digits.empty() && c == '0') return;
    if (Out.Digits.size() < kMaxDigits)
      Out.Digits += c;
    else {
      dropped = dropped || c != '0';
      --fraction;  // a digit left out still scales the others
    }
  };
  for (; i < n && IsDigit(Text[i]); ++i) take(Text[i]);
  if (i < n && Text[i] == '.') {
    for (++i; i < n && IsDigit(Text[i]); ++i) {
      take(Text[i]);
      ++fraction;
    }
  }
  if (mantissaDigits == 0) return false;
  std::int64_t exponent = 0;
  if (i < n && (Text[i] == 'e' || Text[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < n && (Text[i] == '+' || Text[i] == '-')) negative = Text[i++] == '-';
    if (i == n || !IsDigit(Text[i])) return false;
    for (; i < n && IsDigit(Text[i]); ++i)
      exponent = std::min<std::int64_t>(exponent * 10 + (Text[i] - '0'), 100000000);
    if (negative) exponent = -exponent;
  }
  if (i != n) return false;
  Out.Exponent = exponent - fraction;
  if (dropped) {
    Out.Digits += '1';
    --Out.Exponent;
  }
  return true;
}

TBigNatural FromDigits(const std::string& Digits) {
  TBigNatural n;
  std::size_t i = 0;
  const std::size_t head = Digits.size() % 9;
  const auto chunk = [&](std::size_t len) {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < len; ++k)
      v = v * 10 + static_cast<std::uint32_t>(Digits[i++] - '0');
    return v;
  };
  if (head != 0) n.MultiplyAdd(1, chunk(head));
  while (i < Digits.size()) n.MultiplyAdd(1000000000u, chunk(9));
  return n;
}

// Digits * 10^Exponent as Numerator / Denominator.
void AsFraction(const TDecimal& D, TBigNatural& Numerator, TBigNatural& Denominator) {
  Numerator = FromDigits(D.Digits);
  Denominator = TBigNatural(1);
  if (D.Exponent >= 0)
    Numerator.MultiplyByPowerOf10(static_cast<int>(D.Exponent));
  else
    Denominator.MultiplyByPowerOf10(static_cast<int>(-D.Exponent));
}

}  // namespace

bool TextToFloat(const std::string& Text, TFloatKind Kind, TExactFloat& Value) {
  TDecimal d;
  if (!ParseDecimal(Text, d)) return false;
  Value = TExactFloat();
  Value.Negative = d.Negative;
  if (d.Digits.empty()) return true;
  // Past these the value is certainly too large, or rounds to zero, for
  // every kind (the Extended range is about 3.6E-4951 to 1.2E4932).
  const std::int64_t lead = d.Exponent + static_cast<std::int64_t>(d.Digits.size());
  if (lead > 4934) return false;
  if (lead < -4960) return true;

  const TFormat f = FormatOf(Kind);
  TBigNatural num, den;
  AsFraction(d, num, den);
  // e: the exponent of the value's top bit.
  const int bits = num.BitLength() - den.BitLength();
  TBigNatural a = num, b = den;
  if (bits >= 0)
    b.ShiftLeft(bits);
  else
    a.ShiftLeft(-bits);
  const int e = a.Compare(b) >= 0 ? bits : bits - 1;
  if (e > f.MaxExponent) return false;

  // The quotient in units of the last place, then rounded to nearest even.
  int unit = std::max(e, f.MinExponent) - (f.Precision - 1);
  if (unit < 0)
    num.ShiftLeft(-unit);
  else
    den.ShiftLeft(unit);
  std::uint64_t q = DivideSmallQuotient(num, den);
  num.ShiftLeft(1);
  const int half = num.Compare(den);
  if (half > 0 || (half == 0 && (q & 1) != 0)) {
    const std::uint64_t most =
        f.Precision == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << f.Precision) - 1;
    if (q == most) {
      q = std::uint64_t{1} << (f.Precision - 1);
      ++unit;
      if (unit + f.Precision - 1 > f.MaxExponent) return false;
    } else {
      ++q;
    }
  }
  Value.Significand = q;
  Value.Exponent = q == 0 ? 0 : unit;
  return true;
}

bool TextToInteger(const std::string& Text, std::int64_t& Value) {
  TDecimal d;
  if (!ParseDecimal(Text, d)) return false;
  Value = 0;
  if (d.Digits.empty()) return true;
  const std::int64_t lead = d.Exponent + static_cast<std::int64_t>(d.Digits.size());
  if (lead > 19) return false;
  if (lead < -1) return true;  // below 0.01
  TBigNatural num, den;
  AsFraction(d, num, den);
  std::uint64_t q = DivideSmallQuotient(num, den);
  num.ShiftLeft(1);
  if (num.Compare(den) >= 0) ++q;
  if (q > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
  Value = d.Negative ? -static_cast<std::int64_t>(q) : static_cast<std::int64_t>(q);
  return true;
}

namespace {

// Rounds exact decimal Digits (first digit at 10^Exponent) to Precision
// significant digits, ties to even, and drops trailing zeros.
void Round(std::string& Digits, int& Exponent, std::size_t Precision) {
  if (Digits.size() > Precision) {
    const char next = Digits[Precision];
    const bool beyond = Digits.find_first_not_of('0', Precision + 1) != std::string::npos;
    const bool up =
        next > '5' || (next == '5' && (beyond || (Digits[Precision - 1] - '0') % 2 != 0));
    Digits.resize(Precision);
    if (up) {
      std::size_t i = Precision;
      while (i > 0 && Digits[i - 1] == '9') Digits[--i] = '0';
      if (i == 0) {
        Digits.insert(Digits.begin(), '1');
        Digits.pop_back();
        ++Exponent;
      } else {
        ++Digits[i - 1];
      }
    }
  }
  while (Digits.size() > 1 && Digits.back() == '0') Digits.pop_back();
}

std::string Format(const std::string& digits, int exponent) {
  std::string s;
  // The platform's "digits before the point", and its switch to scientific.
  const int before = exponent + 1;
  const auto n = static_cast<std::size_t>(before > 0 ? before : 0);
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

}  // namespace

std::string FloatToText(const TExactFloat& Value, TFloatKind Kind) {
  const std::string sign = Value.Negative ? "-" : "";
  if (Value.Significand == 0) return sign + "0";
  // Significand * 2^Exponent, exactly, as decimal digits.
  TBigNatural n(Value.Significand);
  int scale = 0;  // of the last digit
  if (Value.Exponent >= 0) {
    n.ShiftLeft(Value.Exponent);
  } else {
    n.MultiplyByPowerOf5(-Value.Exponent);
    scale = Value.Exponent;
  }
  const std::string exact = n.Decimal();
  const int first = static_cast<int>(exact.size()) - 1 + scale;
  std::string text;
  for (std::size_t precision = kFloatToStrPrecision; precision <= 21; ++precision) {
    std::string digits = exact;
    int exponent = first;
    Round(digits, exponent, precision);
    text = Format(digits, exponent);
    TExactFloat back;
    if (TextToFloat(text, Kind, back) && back.Significand == Value.Significand &&
        back.Exponent == Value.Exponent)
      break;
  }
  return sign + text;
}

}  // namespace tsha::form
