// Sixteen messages at once, one per 32-bit lane of an AVX-512 register, with
// rotates (vprold) and three-input logic (vpternlogd) in one instruction each.
// The intrinsics come from the header CMake names in TSHA_AVX512_INTRINSICS:
// the compiler's for the library (this file alone built with AVX-512F, BW and
// VL), SIMDe's portable ones for the tests.
#include TSHA_AVX512_INTRINSICS

#include "lane_rounds.h"
#include "lanes.h"

namespace tsha::detail {
namespace {

struct Avx512 {
  using T = __m512i;
  static constexpr std::size_t kLanes = 16;
  static T Add(T a, T b) { return _mm512_add_epi32(a, b); }
  static T Xor(T a, T b) { return _mm512_xor_si512(a, b); }
  static T And(T a, T b) { return _mm512_and_si512(a, b); }
  static T Or(T a, T b) { return _mm512_or_si512(a, b); }
  template <int n>
  static T Rol(T a) {
    return _mm512_rol_epi32(a, n);
  }
  template <int table>
  static T Ternary(T a, T b, T c) {
    return _mm512_ternarylogic_epi32(a, b, c, table);
  }
  static T Set1(std::uint32_t x) { return _mm512_set1_epi32(static_cast<int>(x)); }
  static T Load(const std::uint32_t* p) { return _mm512_loadu_si512(p); }
  static void Store(std::uint32_t* p, T a) { _mm512_storeu_si512(p, a); }

  // Sixteen rows of sixteen big-endian words, one row per lane, turned into
  // sixteen vectors of one word from each lane: a 4 x 4 transpose of words
  // within each 128-bit quarter, for each group of four lanes, then a 4 x 4
  // transpose of the quarters.
  static void LoadBlocks(T* W, const std::uint8_t* const* Data, std::size_t Offset) {
    const T swap = _mm512_set4_epi32(0x0C0D0E0F, 0x08090A0B, 0x04050607, 0x00010203);
    T q[16];
    for (std::size_t g = 0; g < 16; g += 4) {
      T r[4];
      for (std::size_t l = 0; l < 4; ++l)
        r[l] = _mm512_shuffle_epi8(_mm512_loadu_si512(Data[g + l] + Offset), swap);
      const T p0 = _mm512_unpacklo_epi32(r[0], r[1]), p1 = _mm512_unpackhi_epi32(r[0], r[1]);
      const T p2 = _mm512_unpacklo_epi32(r[2], r[3]), p3 = _mm512_unpackhi_epi32(r[2], r[3]);
      // Quarter c of q[g + i]: word 4c + i of lanes g to g + 3.
      q[g + 0] = _mm512_unpacklo_epi64(p0, p2);
      q[g + 1] = _mm512_unpackhi_epi64(p0, p2);
      q[g + 2] = _mm512_unpacklo_epi64(p1, p3);
      q[g + 3] = _mm512_unpackhi_epi64(p1, p3);
    }
    for (std::size_t i = 0; i < 4; ++i) {
      // Quarters 0 and 1 of the first source, then 0 and 1 of the second
      // (0x44); 2 and 3 of each (0xEE).
      const T a01 = _mm512_shuffle_i32x4(q[i], q[4 + i], 0x44);
      const T a23 = _mm512_shuffle_i32x4(q[i], q[4 + i], 0xEE);
      const T b01 = _mm512_shuffle_i32x4(q[8 + i], q[12 + i], 0x44);
      const T b23 = _mm512_shuffle_i32x4(q[8 + i], q[12 + i], 0xEE);
      // The even quarters of each (0x88), the odd ones (0xDD).
      W[i] = _mm512_shuffle_i32x4(a01, b01, 0x88);
      W[4 + i] = _mm512_shuffle_i32x4(a01, b01, 0xDD);
      W[8 + i] = _mm512_shuffle_i32x4(a23, b23, 0x88);
      W[12 + i] = _mm512_shuffle_i32x4(a23, b23, 0xDD);
    }
  }
};

}  // namespace

// Under the name the header gives it; declared, so that it links from outside.
extern const LanePath TSHA_AVX512_LANES;

const LanePath TSHA_AVX512_LANES = {avx512::kName, 16, lanes::Compress<Avx512, true>,
                                    lanes::Compress<Avx512, false>, avx512::Runs};

}  // namespace tsha::detail
