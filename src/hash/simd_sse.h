// 128-bit vector operations for simd_schedule.h: one block per vector.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "simd_rounds.h"

namespace tsha::detail {
namespace {

struct Sse {
  using T = __m128i;
  TSHA_INLINE static T Xor(T a, T b) { return _mm_xor_si128(a, b); }
  TSHA_INLINE static T Add(T a, T b) { return _mm_add_epi32(a, b); }
  // One instruction where AVX-512VL is enabled for the file.
  template <int n>
  TSHA_INLINE static T Rol(T a) {
#if defined(__AVX512VL__)
    return _mm_rol_epi32(a, n);
#else
    return _mm_or_si128(_mm_slli_epi32(a, n), _mm_srli_epi32(a, 32 - n));
#endif
  }
  TSHA_INLINE static T Set1(std::uint32_t x) {
    return _mm_set1_epi32(static_cast<int>(x));
  }
  // Words 2, 3 of lo, then 0, 1 of hi.
  TSHA_INLINE static T AlignR8(T hi, T lo) {
    return _mm_alignr_epi8(hi, lo, 8);
  }
  TSHA_INLINE static T ShrBytes4(T a) {
    return _mm_srli_si128(a, 4);
  }
  TSHA_INLINE static T ShlBytes12(T a) {
    return _mm_slli_si128(a, 12);
  }
  TSHA_INLINE static T LoadBigEndian(const std::uint8_t* p) {
    const T swap = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const T*>(p)), swap);
  }
  TSHA_INLINE static void Store(std::uint32_t* p, T a) {
    _mm_storeu_si128(reinterpret_cast<T*>(p), a);
  }
};

}  // namespace
}  // namespace tsha::detail
