// Four messages at once, one per 32-bit lane of an SSE register (SSSE3 for
// the byte swap).
#include <immintrin.h>

#include "cpu_features.h"
#include "lane_rounds.h"
#include "lanes.h"

namespace tsha::detail {
namespace {

struct Sse {
  using T = __m128i;
  static constexpr std::size_t kLanes = 4;
  static T Add(T a, T b) { return _mm_add_epi32(a, b); }
  static T Xor(T a, T b) { return _mm_xor_si128(a, b); }
  static T And(T a, T b) { return _mm_and_si128(a, b); }
  static T Or(T a, T b) { return _mm_or_si128(a, b); }
  template <int n>
  static T Rol(T a) {
    return _mm_or_si128(_mm_slli_epi32(a, n), _mm_srli_epi32(a, 32 - n));
  }
  static T Set1(std::uint32_t x) { return _mm_set1_epi32(static_cast<int>(x)); }
  static T Load(const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const T*>(p)); }
  static void Store(std::uint32_t* p, T a) { _mm_storeu_si128(reinterpret_cast<T*>(p), a); }

  // Four rows of four big-endian words, one row per lane, turned into four
  // vectors of one word from each lane; four times for the 16 words.
  static void LoadBlocks(T* W, const std::uint8_t* const* Data, std::size_t Offset) {
    const T swap = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
    for (std::size_t g = 0; g < 4; ++g) {
      T r[4];
      for (std::size_t l = 0; l < 4; ++l)
        r[l] = _mm_shuffle_epi8(
            _mm_loadu_si128(reinterpret_cast<const T*>(Data[l] + Offset + 16 * g)), swap);
      const T p0 = _mm_unpacklo_epi32(r[0], r[1]), p1 = _mm_unpackhi_epi32(r[0], r[1]);
      const T p2 = _mm_unpacklo_epi32(r[2], r[3]), p3 = _mm_unpackhi_epi32(r[2], r[3]);
      W[4 * g + 0] = _mm_unpacklo_epi64(p0, p2);
      W[4 * g + 1] = _mm_unpackhi_epi64(p0, p2);
      W[4 * g + 2] = _mm_unpacklo_epi64(p1, p3);
      W[4 * g + 3] = _mm_unpackhi_epi64(p1, p3);
    }
  }
};

bool Available() {
  return Cpu().Ssse3;
}

}  // namespace

const LanePath kSseLanes = {"sse", 4, lanes::Compress<Sse, true>, lanes::Compress<Sse, false>,
                            Available};

}  // namespace tsha::detail
