// The filter four blocks at a time in SSSE3 registers.
#include "../cpu_features.h"
#include "detect.h"
#include "filter_lanes.h"
#include "filter_sse.h"

namespace tsha::detail::collision {
namespace {

struct Ssse3 : SseOps {
  static constexpr std::size_t kWidth = 4;
  // Four words of each of four blocks, transposed to a word of each block.
  static void Load(const std::uint8_t* p, V* W) {
    const V swap = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
    for (int q = 0; q < 4; ++q) {
      V r[4];
      for (int b = 0; b < 4; ++b)
        r[b] = _mm_shuffle_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 64 * b + 16 * q)), swap);
      const V t0 = _mm_unpacklo_epi32(r[0], r[1]), t1 = _mm_unpackhi_epi32(r[0], r[1]);
      const V t2 = _mm_unpacklo_epi32(r[2], r[3]), t3 = _mm_unpackhi_epi32(r[2], r[3]);
      W[4 * q + 0] = _mm_unpacklo_epi64(t0, t2);
      W[4 * q + 1] = _mm_unpackhi_epi64(t0, t2);
      W[4 * q + 2] = _mm_unpacklo_epi64(t1, t3);
      W[4 * q + 3] = _mm_unpackhi_epi64(t1, t3);
    }
  }
  static void Store(V Mask, std::uint32_t* Masks) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Masks), Mask);
  }
};

bool Available() {
  return Cpu().Ssse3;
}

}  // namespace

const FilterPath kSsse3Filter = {"ssse3", 4, LaneStage<Ssse3>, LaneMasks<Ssse3>, Available};

}  // namespace tsha::detail::collision
