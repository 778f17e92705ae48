// The compression steps of one 64-byte block, shaped as TSHA declares them:
// round operations over slot numbers of a five-word working array, the
// message schedule rolling in place in the 16-word block.
#pragma once

#include <bit>
#include <cstdint>

#include "constants.h"

namespace tsha::detail {

// Sha1 selects the FIPS 180-1 schedule (with its one-bit rotation); without
// it the schedule is that of FIPS 180.
template <bool Sha1>
struct Steps {
  std::uint32_t* W;  // the block; becomes the last 16 schedule words

  // The block holds the message bytes in memory order; the schedule reads them
  // as big-endian words.
  [[gnu::always_inline]] std::uint32_t Blk0(int i) {
    if constexpr (std::endian::native == std::endian::little)
      W[i] = (std::rotl(W[i], 24) & 0xFF00FF00u) | (std::rotl(W[i], 8) & 0x00FF00FFu);
    return W[i];
  }

  [[gnu::always_inline]] std::uint32_t Blk(int i) {
    const int j = i & 15;
    const std::uint32_t t = W[(i + 13) & 15] ^ W[(i + 8) & 15] ^ W[(i + 2) & 15] ^ W[j];
    W[j] = Sha1 ? std::rotl(t, 1) : t;
    return W[j];
  }

  // Round operation Op (0..4) of step i: R0 to R4 differ in their schedule
  // word, their mixing function and their constant.
  template <int Op>
  [[gnu::always_inline]] void R(std::uint32_t* A, int v, int w, int x, int y, int z, int i) {
    const std::uint32_t s = Op == 0 ? Blk0(i) : Blk(i);
    std::uint32_t f;
    if constexpr (Op <= 1)
      f = (A[w] & (A[x] ^ A[y])) ^ A[y];
    else if constexpr (Op == 3)
      f = ((A[w] | A[x]) & A[y]) | (A[w] & A[x]);
    else
      f = A[w] ^ A[x] ^ A[y];
    constexpr std::uint32_t k = kRoundConstants[Op == 0 ? 0 : Op - 1];
    A[z] += f + s + k + std::rotl(A[v], 5);
    A[w] = std::rotl(A[w], 30);
  }

  // The 80 steps, slots taken by t mod 5. Every call is inlined with its
  // slot numbers constant, so the working array lives in registers.
  void Transform(std::uint32_t* State) {
    std::uint32_t A[5] = {State[0], State[1], State[2], State[3], State[4]};
#define TSHA_STEP5(Op, t)           \
  R<Op>(A, 0, 1, 2, 3, 4, (t) + 0); \
  R<Op>(A, 4, 0, 1, 2, 3, (t) + 1); \
  R<Op>(A, 3, 4, 0, 1, 2, (t) + 2); \
  R<Op>(A, 2, 3, 4, 0, 1, (t) + 3); \
  R<Op>(A, 1, 2, 3, 4, 0, (t) + 4)
    TSHA_STEP5(0, 0);
    TSHA_STEP5(0, 5);
    TSHA_STEP5(0, 10);
    R<0>(A, 0, 1, 2, 3, 4, 15);
    R<1>(A, 4, 0, 1, 2, 3, 16);
    R<1>(A, 3, 4, 0, 1, 2, 17);
    R<1>(A, 2, 3, 4, 0, 1, 18);
    R<1>(A, 1, 2, 3, 4, 0, 19);
    TSHA_STEP5(2, 20);
    TSHA_STEP5(2, 25);
    TSHA_STEP5(2, 30);
    TSHA_STEP5(2, 35);
    TSHA_STEP5(3, 40);
    TSHA_STEP5(3, 45);
    TSHA_STEP5(3, 50);
    TSHA_STEP5(3, 55);
    TSHA_STEP5(4, 60);
    TSHA_STEP5(4, 65);
    TSHA_STEP5(4, 70);
    TSHA_STEP5(4, 75);
#undef TSHA_STEP5
    for (int k = 0; k < 5; ++k) State[k] += A[k];
  }
};

}  // namespace tsha::detail
