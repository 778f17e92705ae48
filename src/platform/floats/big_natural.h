// Natural numbers of any size, just enough for exact conversion between
// decimal text and binary floats.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tsha::form {

class TBigNatural {
 public:
  TBigNatural() = default;
  explicit TBigNatural(std::uint64_t Value);

  bool IsZero() const { return FLimbs.empty(); }
  int BitLength() const;
  // -1, 0 or 1 as *this is less than, equal to or greater than Other.
  int Compare(const TBigNatural& Other) const;

  void MultiplyAdd(std::uint32_t Factor, std::uint32_t Addend);
  void MultiplyByPowerOf5(int N);
  void MultiplyByPowerOf10(int N);
  void ShiftLeft(int Bits);
  void Subtract(const TBigNatural& Smaller);  // Smaller must not exceed *this
  // Divides in place; returns the remainder.
  std::uint32_t DivideSmall(std::uint32_t Divisor);
  // The low 64 bits.
  std::uint64_t Low64() const;

  // Decimal digits, no leading zeros ("0" for zero).
  std::string Decimal() const;

 private:
  void Trim();
  std::vector<std::uint32_t> FLimbs;  // least significant first
};

// Quotient and what is left of Dividend / Divisor, for a quotient known to fit
// in 64 bits: Dividend becomes the remainder.
std::uint64_t DivideSmallQuotient(TBigNatural& Dividend, const TBigNatural& Divisor);

}  // namespace tsha::form
