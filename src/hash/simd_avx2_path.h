// The AVX2 path: the schedules of two blocks at once, one per 128-bit lane,
// and the rounds in scalar code with BMI rotations. Included by the AVX2 file
// and, built once more with AVX-512VL (one-instruction rotations and
// three-way xors on the same 256-bit vectors), by the AVX-512 file.
#pragma once

#include "simd_schedule.h"
#include "simd_sse.h"

namespace tsha::detail {
namespace {

struct Avx2 {
  using T = __m256i;
  TSHA_INLINE static T Xor(T a, T b) { return _mm256_xor_si256(a, b); }
  TSHA_INLINE static T Add(T a, T b) { return _mm256_add_epi32(a, b); }
  template <int n>
  TSHA_INLINE static T Rol(T a) {
#if defined(__AVX512VL__)
    return _mm256_rol_epi32(a, n);
#else
    return _mm256_or_si256(_mm256_slli_epi32(a, n), _mm256_srli_epi32(a, 32 - n));
#endif
  }
  TSHA_INLINE static T Set1(std::uint32_t x) {
    return _mm256_set1_epi32(static_cast<int>(x));
  }
  TSHA_INLINE static T AlignR8(T hi, T lo) {
    return _mm256_alignr_epi8(hi, lo, 8);
  }
  TSHA_INLINE static T ShrBytes4(T a) {
    return _mm256_srli_si256(a, 4);
  }
  TSHA_INLINE static T ShlBytes12(T a) {
    return _mm256_slli_si256(a, 12);
  }
  // The block at p in the low lane, the one after it in the high lane.
  TSHA_INLINE static T LoadBigEndian(const std::uint8_t* p) {
    const T swap = _mm256_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3, 12, 13, 14,
                                   15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
    const T pair = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 64)), 1);
    return _mm256_shuffle_epi8(pair, swap);
  }
};

struct WkPair {
  alignas(32) std::uint32_t Words[20][8];  // words 4k..4k+3 of each block
  TSHA_INLINE void Store(int k, __m256i v) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(Words[k]), v);
  }
};

struct WkSingle {
  alignas(16) std::uint32_t Words[80];
  TSHA_INLINE void Store(int k, __m128i v) { Sse::Store(Words + 4 * k, v); }
};

// Kept apart from the pairs so that a lone block (the common case of short
// messages) runs in a small function of its own.
template <bool Sha1>
[[gnu::noinline]] void CompressOne(std::uint32_t* State, std::uint32_t* ScheduleOut,
                                   const std::uint8_t* Data) {
  std::uint32_t h[5] = {State[0], State[1], State[2], State[3], State[4]};
  WkSingle wk;
  __m128i x[20];
  using S = Schedule<Sha1, Sse>;
  S::Load(Data, x, wk);
  Rounds80<4>(h, wk.Words, typename S::template Ahead<WkSingle>{x, wk});
  for (int k = 0; k < 4; ++k) Sse::Store(ScheduleOut + 4 * k, x[16 + k]);
  for (int k = 0; k < 5; ++k) State[k] = h[k];
}

template <bool Sha1>
[[gnu::noinline]] void CompressPairs(std::uint32_t* State, std::uint32_t* ScheduleOut,
                                     const std::uint8_t* Data, std::size_t Pairs) {
  std::uint32_t h[5] = {State[0], State[1], State[2], State[3], State[4]};
  WkPair wk;
  __m256i x[20];
  do {
    using S = Schedule<Sha1, Avx2>;
    S::Load(Data, x, wk);
    Rounds80<8>(h, wk.Words[0], typename S::template Ahead<WkPair>{x, wk});
    Rounds80<8>(h, wk.Words[0] + 4);
    Data += 128;
  } while (--Pairs != 0);
  for (int k = 0; k < 4; ++k)
    Sse::Store(ScheduleOut + 4 * k, _mm256_extracti128_si256(x[16 + k], 1));
  for (int k = 0; k < 5; ++k) State[k] = h[k];
}

template <bool Sha1>
void CompressAvx2(std::uint32_t* State, std::uint32_t* ScheduleOut, const std::uint8_t* Data,
                  std::size_t Blocks) {
  if (Blocks % 2 != 0) {
    CompressOne<Sha1>(State, ScheduleOut, Data);
    Data += 64;
  }
  if (Blocks >= 2) CompressPairs<Sha1>(State, ScheduleOut, Data, Blocks / 2);
}

}  // namespace
}  // namespace tsha::detail
