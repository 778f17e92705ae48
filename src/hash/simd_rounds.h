// The 80 rounds in scalar code over a schedule that the vector unit has
// already computed with the round constants added. Included by each SIMD
// path, compiled there with that path's instruction set: it has internal
// linkage so that no copy built for a wider set can stand in for another.
#pragma once

#include <bit>
#include <cstdint>

namespace tsha::detail {
namespace {

#define TSHA_INLINE [[gnu::always_inline]] inline

// The rounds read W + K back from memory, one load each: left alone, the
// compiler pulls the words out of the vector registers instead, which costs
// more than the loads.
template <class Buffer>
TSHA_INLINE void KeepInMemory(Buffer& b) {
  __asm__ volatile("" : "+m"(b));
}

// The mixing functions written as sums of disjoint bit sets, so that the
// compiler may add their halves into e in any order and only the last term
// waits for b.
TSHA_INLINE std::uint32_t Choose(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
#if defined(__BMI__)
  return (b & c) + (~b & d);  // andn
#else
  return d ^ (b & (c ^ d));  // without andn, fewer instructions
#endif
}
TSHA_INLINE std::uint32_t Parity(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  return b ^ (c ^ d);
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
  e = e + wk + f;
  e += std::rotl(a, 5);
  b = std::rotl(b, 30);
}

struct NoHook {
  template <int g>
  TSHA_INLINE void At() {}
};

// Runs the 80 rounds on State, with W[t] + K[t] at Wk[(t / 4) * Stride + t % 4]:
// Stride 4 for one block's words in a row, 8 for two blocks interleaved by
// fours. Hook.At<g>() runs before each group g of four rounds, so that vector
// work can be spread among the scalar rounds.
template <int Stride, class Hook = NoHook>
TSHA_INLINE void Rounds80(std::uint32_t* State, const std::uint32_t* Wk, Hook hook = {}) {
  std::uint32_t a = State[0], b = State[1], c = State[2], d = State[3], e = State[4];
#define TSHA_R(t, a, b, c, d, e)                           \
  if constexpr ((t) % 4 == 0) hook.template At<(t) / 4>(); \
  Round<t>(a, b, c, d, e, Wk[((t) / 4) * Stride + (t) % 4])
#define TSHA_R5(t)                \
  TSHA_R((t) + 0, a, b, c, d, e); \
  TSHA_R((t) + 1, e, a, b, c, d); \
  TSHA_R((t) + 2, d, e, a, b, c); \
  TSHA_R((t) + 3, c, d, e, a, b); \
  TSHA_R((t) + 4, b, c, d, e, a)
  TSHA_R5(0);
  TSHA_R5(5);
  TSHA_R5(10);
  TSHA_R5(15);
  TSHA_R5(20);
  TSHA_R5(25);
  TSHA_R5(30);
  TSHA_R5(35);
  TSHA_R5(40);
  TSHA_R5(45);
  TSHA_R5(50);
  TSHA_R5(55);
  TSHA_R5(60);
  TSHA_R5(65);
  TSHA_R5(70);
  TSHA_R5(75);
#undef TSHA_R5
#undef TSHA_R
  State[0] += a;
  State[1] += b;
  State[2] += c;
  State[3] += d;
  State[4] += e;
}

}  // namespace
}  // namespace tsha::detail
