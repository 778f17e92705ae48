// The AVX2 vector type of lane_rounds.h: eight messages, one per 32-bit lane
// of a 256-bit register. For the files built with AVX2; internal linkage.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace tsha::detail {
namespace {

struct Avx2 {
  using T = __m256i;
  static constexpr std::size_t kLanes = 8;
  static T Add(T a, T b) { return _mm256_add_epi32(a, b); }
  static T Xor(T a, T b) { return _mm256_xor_si256(a, b); }
  static T And(T a, T b) { return _mm256_and_si256(a, b); }
  static T Or(T a, T b) { return _mm256_or_si256(a, b); }
  // Shifts have one pipe on some cores (first-generation Zen), adds and
  // compares several: the schedule's rotation by one takes no shift, the
  // doubling's empty low bit set from the sign (a compare gives -1).
  template <int n>
  static T Rol(T a) {
    if constexpr (n == 1)
      return _mm256_sub_epi32(_mm256_add_epi32(a, a),
                              _mm256_cmpgt_epi32(_mm256_setzero_si256(), a));
    return _mm256_or_si256(_mm256_slli_epi32(a, n), _mm256_srli_epi32(a, 32 - n));
  }
  static T Set1(std::uint32_t x) { return _mm256_set1_epi32(static_cast<int>(x)); }
  static T Load(const std::uint32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const T*>(p));
  }
  static void Store(std::uint32_t* p, T a) { _mm256_storeu_si256(reinterpret_cast<T*>(p), a); }

  // Eight rows of eight big-endian words, one row per lane, turned into eight
  // vectors of one word from each lane.
  static void LoadBlocks(T* W, const std::uint8_t* const* Data, std::size_t Offset) {
    const T swap = _mm256_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3, 12, 13, 14,
                                   15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
    for (std::size_t half = 0; half < 2; ++half) {
      T r[8];
      for (std::size_t l = 0; l < 8; ++l)
        r[l] = _mm256_shuffle_epi8(
            _mm256_loadu_si256(reinterpret_cast<const T*>(Data[l] + Offset + 32 * half)), swap);
      T p[8];
      for (std::size_t l = 0; l < 8; l += 2) {
        p[l] = _mm256_unpacklo_epi32(r[l], r[l + 1]);
        p[l + 1] = _mm256_unpackhi_epi32(r[l], r[l + 1]);
      }
      T q[8];
      for (std::size_t g = 0; g < 8; g += 4) {
        q[g] = _mm256_unpacklo_epi64(p[g], p[g + 2]);
        q[g + 1] = _mm256_unpackhi_epi64(p[g], p[g + 2]);
        q[g + 2] = _mm256_unpacklo_epi64(p[g + 1], p[g + 3]);
        q[g + 3] = _mm256_unpackhi_epi64(p[g + 1], p[g + 3]);
      }
      // q[i] holds word i (low half) and word i + 4 (high half) of lanes 0-3,
      // q[4 + i] the same of lanes 4-7.
      for (std::size_t i = 0; i < 4; ++i) {
        W[8 * half + i] = _mm256_permute2x128_si256(q[i], q[4 + i], 0x20);
        W[8 * half + i + 4] = _mm256_permute2x128_si256(q[i], q[4 + i], 0x31);
      }
    }
  }
};

}  // namespace
}  // namespace tsha::detail
