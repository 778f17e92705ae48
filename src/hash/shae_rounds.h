// The ARMv8 SHA1 instructions' rounds and schedule, four at a time, for the
// single-stream and the interleaved paths. Internal linkage: each file
// builds its own, with the crypto extension.
#pragma once

#include <arm_neon.h>

#include <cstdint>

#include "simd_neon.h"
#include "simd_schedule.h"

namespace tsha::detail {
namespace {

constexpr std::uint32_t kK[4] = {0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xCA62C1D6u};

// Four rounds of group g (0..19), with W + K in wk.
template <int g>
TSHA_INLINE uint32x4_t Rounds4(uint32x4_t abcd, std::uint32_t e, uint32x4_t wk) {
  if constexpr (g < 5)
    return vsha1cq_u32(abcd, e, wk);
  else if constexpr (g >= 10 && g < 15)
    return vsha1mq_u32(abcd, e, wk);
  else
    return vsha1pq_u32(abcd, e, wk);
}

// X[k] holds W[4k..4k+3], W[4k] in lane 0.
template <bool Sha1, int k>
TSHA_INLINE uint32x4_t NextWords(const uint32x4_t* X) {
  if constexpr (Sha1)
    return vsha1su1q_u32(vsha1su0q_u32(X[k - 4], X[k - 3], X[k - 2]), X[k - 1]);
  else
    return Schedule<false, Neon>::template Next<k>(X);
}

}  // namespace
}  // namespace tsha::detail
