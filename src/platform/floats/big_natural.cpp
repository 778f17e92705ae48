/*
 * Does exact arithmetic on naturals held as 32-bit limbs, carrying through 64-bit intermediates.
 * Zero is the empty vector and the top limb is never zero; BitLength, Compare and IsZero rely on
 * that, so operations that can clear high limbs end in Trim. Decimal text is built up through
 * MultiplyAdd and taken apart again through DivideSmall, while DivideSmallQuotient does long
 * division with shifts, compares and subtractions.
 */
#include "big_natural.h"

#include <algorithm>
#include <bit>

namespace tsha::form {

TBigNatural::TBigNatural(std::uint64_t Value) {
  while (Value != 0) {
    FLimbs.push_back(static_cast<std::uint32_t>(Value));
    Value >>= 32;
  }
}

void TBigNatural::Trim() {
  while (!FLimbs.empty() && FLimbs.back() == 0) FLimbs.pop_back();
}

int TBigNatural::BitLength() const {
  if (FLimbs.empty()) return 0;
  return static_cast<int>(32 * (FLimbs.size() - 1)) + std::bit_width(FLimbs.back());
}

int TBigNatural::Compare(const TBigNatural& Other) const {
  if (FLimbs.size() != Other.FLimbs.size()) return FLimbs.size() < Other.FLimbs.size() ? -1 : 1;
  for (std::size_t i = FLimbs.size(); i-- > 0;)
    if (FLimbs[i] != Other.FLimbs[i]) return FLimbs[i] < Other.FLimbs[i] ? -1 : 1;
  return 0;
}

void TBigNatural::MultiplyAdd(std::uint32_t Factor, std::uint32_t Addend) {
  std::uint64_t carry = Addend;
  for (std::uint32_t& limb : FLimbs) {
    // Cannot overflow: (2^32-1)^2 plus a carry of 2^32-1 is still below 2^64.
    const std::uint64_t v = static_cast<std::uint64_t>(limb) * Factor + carry;
    limb = static_cast<std::uint32_t>(v);
    carry = v >> 32;
  }
  // For zero the loop has no limbs to visit, so the addend lands here as the first limb.
  if (carry != 0) FLimbs.push_back(static_cast<std::uint32_t>(carry));
  Trim();
}

void TBigNatural::MultiplyByPowerOf5(int N) {
  // 5^13 is the largest power of 5 that fits in 32 bits. N = 30 takes two such steps and leaves
  // 5^4 = 625 for the last one.
  for (; N >= 13; N -= 13) MultiplyAdd(1220703125u, 0);  // 5^13
  std::uint32_t rest = 1;
  for (; N > 0; --N) rest *= 5;
  MultiplyAdd(rest, 0);
}

void TBigNatural::MultiplyByPowerOf10(int N) {
  MultiplyByPowerOf5(N);
  // 10^N is 5^N * 2^N, and the power of two costs only a shift.
  ShiftLeft(N);
}

void TBigNatural::ShiftLeft(int Bits) {
  // Zero must stay empty: inserting whole zero limbs below would make it look nonzero.
  if (FLimbs.empty() || Bits <= 0) return;
  const auto whole = static_cast<std::size_t>(Bits / 32);
  const int part = Bits % 32;
  // A multiple of 32 skips this pass, because shifting a 32-bit limb right by 32 is undefined.
  if (part != 0) {
    std::uint32_t carry = 0;
    for (std::uint32_t& limb : FLimbs) {
      const std::uint32_t next = limb >> (32 - part);
      limb = limb << part | carry;
      carry = next;
    }
    if (carry != 0) FLimbs.push_back(carry);
  }
  FLimbs.insert(FLimbs.begin(), whole, 0u);
}

void TBigNatural::Subtract(const TBigNatural& Smaller) {
  std::int64_t borrow = 0;
  for (std::size_t i = 0; i < FLimbs.size(); ++i) {
    std::int64_t v = static_cast<std::int64_t>(FLimbs[i]) - borrow -
                     (i < Smaller.FLimbs.size() ? Smaller.FLimbs[i] : 0);
    // A negative digit borrows 2^32 from the next limb: {0, 1} minus {1} gives 2^32-1 with a
    // borrow, then 0, which Trim removes.
    borrow = v < 0 ? 1 : 0;
    if (v < 0) v += std::int64_t{1} << 32;
    FLimbs[i] = static_cast<std::uint32_t>(v);
  }
  Trim();
}

std::uint32_t TBigNatural::DivideSmall(std::uint32_t Divisor) {
  std::uint64_t rest = 0;
  for (std::size_t i = FLimbs.size(); i-- > 0;) {
    // rest is below Divisor, so each partial quotient fits in one limb. Divisor must not be zero.
    const std::uint64_t v = rest << 32 | FLimbs[i];
    FLimbs[i] = static_cast<std::uint32_t>(v / Divisor);
    rest = v % Divisor;
  }
  Trim();
  return static_cast<std::uint32_t>(rest);
}

std::uint64_t TBigNatural::Low64() const {
  std::uint64_t v = 0;
  if (!FLimbs.empty()) v = FLimbs[0];
  if (FLimbs.size() > 1) v |= static_cast<std::uint64_t>(FLimbs[1]) << 32;
  return v;
}

std::string TBigNatural::Decimal() const {
  if (FLimbs.empty()) return "0";
  TBigNatural n = *this;
  std::string reversed;
  while (!n.IsZero()) {
    // Each chunk gives nine digits, inner zeros included: 1000000007 yields 7, then 1. Only the
    // zeros padding the last chunk are surplus, and they are stripped below.
    std::uint32_t chunk = n.DivideSmall(1000000000u);
    for (int i = 0; i < 9; ++i) {
      reversed += static_cast<char>('0' + chunk % 10);
      chunk /= 10;
    }
  }
  while (reversed.size() > 1 && reversed.back() == '0') reversed.pop_back();
  return std::string(reversed.rbegin(), reversed.rend());
}

std::uint64_t DivideSmallQuotient(TBigNatural& Dividend, const TBigNatural& Divisor) {
  const int top = Dividend.BitLength() - Divisor.BitLength();
  std::uint64_t quotient = 0;
  // Binary long division from the highest bit the quotient can have. 13 / 3 starts at bit 2: 12
  // fits and leaves 1, then 6 and 3 do not, giving 4 remainder 1. A Dividend with fewer bits than
  // Divisor skips the loop and is itself the remainder.
  for (int bit = std::min(top, 63); bit >= 0; --bit) {
    TBigNatural shifted = Divisor;
    shifted.ShiftLeft(bit);
    if (Dividend.Compare(shifted) >= 0) {
      Dividend.Subtract(shifted);
      quotient |= std::uint64_t{1} << bit;
    }
  }
  return quotient;
}

}  // namespace tsha::form
