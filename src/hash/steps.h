// The compression steps of one 64-byte block, shaped as TSHA declares them:
// round operations over slot numbers of a five-word working array, the
// message schedule rolling in place in the 16-word block.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

// Every step must fold into one straight-line body with the slots in registers.
#if defined(__GNUC__)
#define TSHA_INLINE [[gnu::always_inline]] inline
#define TSHA_INLINE_LAMBDA __attribute__((always_inline))
#else
#define TSHA_INLINE inline
#define TSHA_INLINE_LAMBDA
#endif

namespace tsha::detail {

// Sha1 selects the FIPS 180-1 schedule (with its one-bit rotation); without
// it the schedule is that of FIPS 180.
template <bool Sha1>
struct Steps {
  std::uint32_t* W;  // the block; becomes the last 16 schedule words

  static constexpr std::uint32_t Rol(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

  // The block holds the message bytes in memory order; the schedule reads them
  // as big-endian words.
  TSHA_INLINE std::uint32_t Blk0(int i) {
    if constexpr (std::endian::native == std::endian::little)
      W[i] = (Rol(W[i], 24) & 0xFF00FF00u) | (Rol(W[i], 8) & 0x00FF00FFu);
    return W[i];
  }

  TSHA_INLINE std::uint32_t Blk(int i) {
    const int j = i & 15;
    const std::uint32_t t = W[(i + 13) & 15] ^ W[(i + 8) & 15] ^ W[(i + 2) & 15] ^ W[j];
    W[j] = Sha1 ? Rol(t, 1) : t;
    return W[j];
  }

  // Round operation Op (0..4) of step i: R0 to R4 differ in their schedule
  // word, their mixing function and their constant.
  template <int Op>
  TSHA_INLINE void R(std::uint32_t* A, int v, int w, int x, int y, int z, int i) {
    const std::uint32_t s = Op == 0 ? Blk0(i) : Blk(i);
    std::uint32_t f;
    std::uint32_t k;
    if constexpr (Op <= 1) {
      f = (A[w] & (A[x] ^ A[y])) ^ A[y];
      k = 0x5A827999u;
    } else if constexpr (Op == 2) {
      f = A[w] ^ A[x] ^ A[y];
      k = 0x6ED9EBA1u;
    } else if constexpr (Op == 3) {
      f = ((A[w] | A[x]) & A[y]) | (A[w] & A[x]);
      k = 0x8F1BBCDCu;
    } else {
      f = A[w] ^ A[x] ^ A[y];
      k = 0xCA62C1D6u;
    }
    A[z] += f + s + k + Rol(A[v], 5);
    A[w] = Rol(A[w], 30);
  }

  // Step t: its round operation by range, its slots by t mod 5, all fixed at
  // compile time.
  template <int t>
  TSHA_INLINE void Step(std::uint32_t* A) {
    constexpr int op = t < 16 ? 0 : t < 20 ? 1 : t < 40 ? 2 : t < 60 ? 3 : 4;
    constexpr int r = (5 - t % 5) % 5;  // the slot that plays v
    R<op>(A, r, (r + 1) % 5, (r + 2) % 5, (r + 3) % 5, (r + 4) % 5, t);
  }

  TSHA_INLINE void Transform(std::uint32_t* State) {
    std::uint32_t A[5] = {State[0], State[1], State[2], State[3], State[4]};
    [&]<std::size_t... t>(std::index_sequence<t...>) TSHA_INLINE_LAMBDA {
      (Step<static_cast<int>(t)>(A), ...);
    }
    (std::make_index_sequence<80>{});
    for (int k = 0; k < 5; ++k) State[k] += A[k];
  }
};

}  // namespace tsha::detail
