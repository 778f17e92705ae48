// 128-bit NEON operations for simd_schedule.h: one block per vector, W[4k]
// in lane 0.
#pragma once

#include <arm_neon.h>

#include <cstdint>

#include "simd_rounds.h"

namespace tsha::detail {
namespace {

struct Neon {
  using T = uint32x4_t;
  TSHA_INLINE static T Xor(T a, T b) { return veorq_u32(a, b); }
  TSHA_INLINE static T Add(T a, T b) { return vaddq_u32(a, b); }
  template <int n>
  TSHA_INLINE static T Rol(T a) {
    return vsliq_n_u32(vshrq_n_u32(a, 32 - n), a, n);
  }
  TSHA_INLINE static T Set1(std::uint32_t x) { return vdupq_n_u32(x); }
  // Words 2, 3 of lo, then 0, 1 of hi.
  TSHA_INLINE static T AlignR8(T hi, T lo) { return vextq_u32(lo, hi, 2); }
  TSHA_INLINE static T ShrBytes4(T a) { return vextq_u32(a, vdupq_n_u32(0), 1); }
  TSHA_INLINE static T ShlBytes12(T a) { return vextq_u32(vdupq_n_u32(0), a, 1); }
  TSHA_INLINE static T LoadBigEndian(const std::uint8_t* p) {
    return vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(p)));
  }
  TSHA_INLINE static void Store(std::uint32_t* p, T a) { vst1q_u32(p, a); }
};

}  // namespace
}  // namespace tsha::detail
