// The recomputation: from the state both blocks of an attack share after T
// steps, rebuild the partner block's computation backwards to its input and
// forwards to its output, and compare the two with this block's.
#include <bit>
#include <cstring>
#include <utility>

#include "../constants.h"
#include "detect.h"
#include "tables.h"

namespace tsha::detail::collision {
namespace {

using State5 = std::uint32_t[5];

// Every step unrolled with t constant, so that the five words stay in
// registers: this check runs for about 5 in 100 blocks, and its cost is
// what detection adds to plain hashing beside the filter.
template <int t>
[[gnu::always_inline]] inline std::uint32_t F(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  if constexpr (t < 20)
    return (b & c) | (~b & d);
  else if constexpr (t < 40 || t >= 60)
    return b ^ c ^ d;
  else
    return (b & c) | (b & d) | (c & d);
}

// S_t to S_{t+1}.
template <int t>
[[gnu::always_inline]] inline void Forward(std::uint32_t* s, const std::uint32_t* W) {
  const std::uint32_t a =
      std::rotl(s[0], 5) + F<t>(s[1], s[2], s[3]) + s[4] + kRoundConstants[t / 20] + W[t];
  s[4] = s[3];
  s[3] = s[2];
  s[2] = std::rotl(s[1], 30);
  s[1] = s[0];
  s[0] = a;
}

// S_{t+1} to S_t.
template <int t>
[[gnu::always_inline]] inline void Inverse(std::uint32_t* s, const std::uint32_t* W) {
  const std::uint32_t a = s[1];
  const std::uint32_t b = std::rotr(s[2], 30);
  const std::uint32_t c = s[3];
  const std::uint32_t d = s[4];
  s[4] = s[0] - std::rotl(a, 5) - F<t>(b, c, d) - kRoundConstants[t / 20] - W[t];
  s[0] = a;
  s[1] = b;
  s[2] = c;
  s[3] = d;
}

template <int From, int... I>
[[gnu::always_inline]] inline void ForwardSteps(std::uint32_t* s, const std::uint32_t* W,
                                                std::integer_sequence<int, I...>) {
  (Forward<From + I>(s, W), ...);
}

template <int From, int... I>
[[gnu::always_inline]] inline void InverseSteps(std::uint32_t* s, const std::uint32_t* W,
                                                std::integer_sequence<int, I...>) {
  (Inverse<From - 1 - I>(s, W), ...);
}

// Steps From..To-1 forwards.
template <int From, int To>
[[gnu::always_inline]] inline void Forwards(std::uint32_t* s, const std::uint32_t* W) {
  ForwardSteps<From>(s, W, std::make_integer_sequence<int, To - From>{});
}

// Steps From-1 down to To backwards.
template <int From, int To = 0>
[[gnu::always_inline]] inline void Backwards(std::uint32_t* s, const std::uint32_t* W) {
  InverseSteps<From>(s, W, std::make_integer_sequence<int, From - To>{});
}

[[gnu::noinline]] void Expand(const std::uint8_t* Block, std::uint32_t* W) {
  for (int t = 0; t < 16; ++t) {
    const std::uint8_t* p = Block + 4 * t;
    W[t] = std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
  }
  // One word at a time: each depends on the one three before.
#pragma GCC unroll 64
  for (int t = 16; t < 80; ++t) W[t] = std::rotl(W[t - 3] ^ W[t - 8] ^ W[t - 14] ^ W[t - 16], 1);
}

// H becomes H + S_80: the safe hash's extra compressions.
[[gnu::noinline]] void Compress(std::uint32_t* H, const std::uint32_t* W) {
  State5 s = {H[0], H[1], H[2], H[3], H[4]};
  Forwards<0, 80>(s, W);
  for (int k = 0; k < 5; ++k) H[k] += s[k];
}

// The partner's input and output chaining values from the shared S_T.
// Kept apart, so that W is read from memory as each step needs it rather
// than all of it held (and spilled) at once.
template <int T>
[[gnu::noinline]] void Partner(const std::uint32_t* ST, const std::uint32_t* W, std::uint32_t* In,
                               std::uint32_t* Out) {
  State5 s = {ST[0], ST[1], ST[2], ST[3], ST[4]};
  Backwards<T>(s, W);
  State5 last = {ST[0], ST[1], ST[2], ST[3], ST[4]};
  Forwards<T, 80>(last, W);
  for (int k = 0; k < 5; ++k) {
    In[k] = s[k];
    Out[k] = s[k] + last[k];
  }
}

// The block's own states S_58 and S_65, back from its output: 15 and 22
// steps instead of 65 and 58 forwards.
[[gnu::noinline]] void SavedStates(const std::uint32_t* In, const std::uint32_t* Out,
                                   const std::uint32_t* W, std::uint32_t* S58, std::uint32_t* S65) {
  State5 s;
  for (int k = 0; k < 5; ++k) s[k] = Out[k] - In[k];
  Backwards<80, 65>(s, W);
  std::memcpy(S65, s, sizeof s);
  Backwards<65, 58>(s, W);
  std::memcpy(S58, s, sizeof s);
}

bool Same(const std::uint32_t* x, const std::uint32_t* y) {
  return std::memcmp(x, y, 5 * sizeof *x) == 0;
}

}  // namespace

bool CheckBlock(const std::uint32_t In[5], std::uint32_t Out[5], const std::uint8_t* Block,
                std::uint32_t Mask, bool ReducedRound, bool SafeHash) {
  std::uint32_t W[80];
  Expand(Block, W);
  State5 s65, s58;
  SavedStates(In, Out, W, s58, s65);
  bool hit = false;
  for (; Mask != 0 && !hit; Mask &= Mask - 1) {
    const DisturbanceVector& dv = kVectors[std::countr_zero(Mask)];
    std::uint32_t partner[80];
    for (int t = 0; t < 80; ++t) partner[t] = W[t] ^ dv.Dm[t];
    State5 in, partnerOut;
    if (dv.TestStep == 58)
      Partner<58>(s58, partner, in, partnerOut);
    else
      Partner<65>(s65, partner, in, partnerOut);
    hit = Same(partnerOut, Out) || (ReducedRound && Same(in, In));
  }
  if (hit && SafeHash)
    for (int round = 0; round < 2; ++round) Compress(Out, W);
  return hit;
}

}  // namespace tsha::detail::collision
