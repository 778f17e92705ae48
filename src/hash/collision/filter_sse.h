// 128-bit x86 lanes for the filter (SSSE3 for the byte swap).
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace tsha::detail::collision {

// Holds the lane operations that depend only on 128-bit integer vectors; a derived type adds the
// width, Load and Store that the lane templates also need.
struct SseOps {
  using V = __m128i;
  static V Xor(V a, V b) { return _mm_xor_si128(a, b); }
  static V And(V a, V b) { return _mm_and_si128(a, b); }
  static V Or(V a, V b) { return _mm_or_si128(a, b); }
  static V Splat(std::uint32_t c) { return _mm_set1_epi32(static_cast<int>(c)); }
  template <int N>
  static V Rotl(V x) {
    return _mm_or_si128(_mm_slli_epi32(x, N), _mm_srli_epi32(x, 32 - N));
  }
  // A lane keeps Bit if its violations are zero, otherwise it becomes 0.
  static V Survives(V Violations, std::uint32_t Bit) {
    return _mm_and_si128(_mm_cmpeq_epi32(Violations, _mm_setzero_si128()), Splat(Bit));
  }
};

}  // namespace tsha::detail::collision
