// The filter eight blocks at a time in AVX2 registers.
#include <immintrin.h>

#include "../cpu_features.h"
#include "detect.h"
#include "filter_lanes.h"

namespace tsha::detail::collision {
namespace {

// Supplies the operations with which the lane templates filter eight blocks at once, one block per
// 32-bit lane. Load turns the blocks' bytes into vectors that each hold the same word of all
// eight, so expansion and conditions run unchanged across the lanes, and Store writes one mask per
// block.
struct Avx2 {
  using V = __m256i;
  static constexpr std::size_t kWidth = 8;
  static V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
  static V And(V a, V b) { return _mm256_and_si256(a, b); }
  static V Or(V a, V b) { return _mm256_or_si256(a, b); }
  static V Splat(std::uint32_t c) { return _mm256_set1_epi32(static_cast<int>(c)); }
  template <int N>
  static V Rotl(V x) {
    return _mm256_or_si256(_mm256_slli_epi32(x, N), _mm256_srli_epi32(x, 32 - N));
  }
  // The comparison gives all ones in a lane without violations and zero elsewhere, so the AND
  // leaves Bit or 0.
  static V Survives(V Violations, std::uint32_t Bit) {
    return _mm256_and_si256(_mm256_cmpeq_epi32(Violations, _mm256_setzero_si256()), Splat(Bit));
  }
  // Eight words of each of eight blocks, transposed to a word of each block.
  static void Load(const std::uint8_t* p, V* W) {
    // Reverses the bytes of each big-endian word. The pattern appears twice because the shuffle
    // works within each 128-bit half.
    const V swap = _mm256_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3, 12, 13, 14,
                                   15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
    // Each pass takes 32 bytes of every block: words 0-7, then 8-15.
    for (int h = 0; h < 2; ++h) {
      V r[8];
      for (int b = 0; b < 8; ++b)
        r[b] = _mm256_shuffle_epi8(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 64 * b + 32 * h)), swap);
      V t[8], u[8];
      for (int k = 0; k < 8; k += 2) {
        t[k] = _mm256_unpacklo_epi32(r[k], r[k + 1]);
        t[k + 1] = _mm256_unpackhi_epi32(r[k], r[k + 1]);
      }
      for (int k = 0; k < 8; k += 4) {
        u[k + 0] = _mm256_unpacklo_epi64(t[k], t[k + 2]);
        u[k + 1] = _mm256_unpackhi_epi64(t[k], t[k + 2]);
        u[k + 2] = _mm256_unpacklo_epi64(t[k + 1], t[k + 3]);
        u[k + 3] = _mm256_unpackhi_epi64(t[k + 1], t[k + 3]);
      }
      // u[k] holds words k and k + 4 of blocks 0-3 (u[k]) and 4-7 (u[k + 4]).
      for (int k = 0; k < 4; ++k) {
        // The unpacks never cross the 128-bit halves, so this step joins them: 0x20 takes both low
        // halves (word k), 0x31 both high halves (word k + 4).
        W[8 * h + k] = _mm256_permute2x128_si256(u[k], u[k + 4], 0x20);
        W[8 * h + k + 4] = _mm256_permute2x128_si256(u[k], u[k + 4], 0x31);
      }
    }
  }
  static void Store(V Mask, std::uint32_t* Masks) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Masks), Mask);
  }
};

bool Available() {
  return Cpu().Avx2;
}

}  // namespace

// The width must equal kWidth, since callers run that many stages.
const FilterPath kAvx2Filter = {"avx2", 8, LaneStage<Avx2>, LaneMasks<Avx2>, Available};

}  // namespace tsha::detail::collision
