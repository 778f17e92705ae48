// The 80 rounds in scalar code over a schedule that the vector unit has
// already computed with the round constants added. Included by each SIMD
// path, compiled there with that path's instruction set: it has internal
// linkage so that no copy built for a wider set can stand in for another.
#pragma once

#include <cstdint>
#include <utility>

namespace tsha::detail {
namespace {

#define TSHA_INLINE [[gnu::always_inline]] inline

TSHA_INLINE std::uint32_t RolS(std::uint32_t x, int n) {
  return (x << n) | (x >> (32 - n));
}

// The mixing functions written as sums of disjoint bit sets, so that the
// compiler may add their halves into e in any order and only the last term
// waits for b.
TSHA_INLINE std::uint32_t Choose(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  return (b & c) + (~b & d);
}
TSHA_INLINE std::uint32_t Parity(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  return b ^ c ^ d;
}
TSHA_INLINE std::uint32_t Majority(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  return (c & d) + (b & (c ^ d));
}

// One round: e takes the new value, b its rotation; the caller renames the
// five variables instead of moving them.
template <int t>
TSHA_INLINE void Round(std::uint32_t a, std::uint32_t& b, std::uint32_t c, std::uint32_t d,
                       std::uint32_t& e, std::uint32_t wk) {
  std::uint32_t f;
  if constexpr (t < 20)
    f = Choose(b, c, d);
  else if constexpr (t < 40 || t >= 60)
    f = Parity(b, c, d);
  else
    f = Majority(b, c, d);
  e += wk + f + RolS(a, 5);
  b = RolS(b, 30);
}

// Runs the 80 rounds on State with Wk(t) = W[t] + K[t].
template <typename WkFn>
TSHA_INLINE void Rounds80(std::uint32_t* State, const WkFn& Wk) {
  std::uint32_t a = State[0], b = State[1], c = State[2], d = State[3], e = State[4];
  [&]<int... g>(std::integer_sequence<int, g...>) {
    auto five = [&]<int t>(std::integral_constant<int, t>) {
      Round<t + 0>(a, b, c, d, e, Wk(t + 0));
      Round<t + 1>(e, a, b, c, d, Wk(t + 1));
      Round<t + 2>(d, e, a, b, c, Wk(t + 2));
      Round<t + 3>(c, d, e, a, b, Wk(t + 3));
      Round<t + 4>(b, c, d, e, a, Wk(t + 4));
    };
    (five(std::integral_constant<int, 5 * g>{}), ...);
  }(std::make_integer_sequence<int, 16>{});
  State[0] += a;
  State[1] += b;
  State[2] += c;
  State[3] += d;
  State[4] += e;
}

}  // namespace
}  // namespace tsha::detail
