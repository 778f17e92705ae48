// The filter four blocks at a time in NEON registers.
#include <arm_neon.h>

#include "../arm_features.h"
#include "detect.h"
#include "filter_lanes.h"

namespace tsha::detail::collision {
namespace {

// Supplies the operations with which the lane templates filter four blocks at once, one block per
// 32-bit lane. Load gathers the same word of all four blocks into one vector, and Store writes one
// mask per block.
struct Neon {
  using V = uint32x4_t;
  static constexpr std::size_t kWidth = 4;
  static V Xor(V a, V b) { return veorq_u32(a, b); }
  static V And(V a, V b) { return vandq_u32(a, b); }
  static V Or(V a, V b) { return vorrq_u32(a, b); }
  static V Splat(std::uint32_t c) { return vdupq_n_u32(c); }
  template <int N>
  static V Rotl(V x) {
    // The insert shifts x right by 32 - N and replaces just the low N bits, which the left shift
    // had emptied.
    return vsriq_n_u32(vshlq_n_u32(x, N), x, 32 - N);
  }
  static V Survives(V Violations, std::uint32_t Bit) {
    return vandq_u32(vceqq_u32(Violations, vdupq_n_u32(0)), vdupq_n_u32(Bit));
  }
  // Four words of each of four blocks, transposed to a word of each block.
  static void Load(const std::uint8_t* p, V* W) {
    for (int q = 0; q < 4; ++q) {
      V r[4];
      for (int b = 0; b < 4; ++b)
        r[b] = vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(p + 64 * b + 16 * q)));
      // After this, t01.val[0] holds words 0 and 2 of blocks 0 and 1, and val[1] words 1 and 3;
      // the combines add blocks 2 and 3.
      const uint32x4x2_t t01 = vtrnq_u32(r[0], r[1]);
      const uint32x4x2_t t23 = vtrnq_u32(r[2], r[3]);
      W[4 * q + 0] = vcombine_u32(vget_low_u32(t01.val[0]), vget_low_u32(t23.val[0]));
      W[4 * q + 1] = vcombine_u32(vget_low_u32(t01.val[1]), vget_low_u32(t23.val[1]));
      W[4 * q + 2] = vcombine_u32(vget_high_u32(t01.val[0]), vget_high_u32(t23.val[0]));
      W[4 * q + 3] = vcombine_u32(vget_high_u32(t01.val[1]), vget_high_u32(t23.val[1]));
    }
  }
  static void Store(V Mask, std::uint32_t* Masks) { vst1q_u32(Masks, Mask); }
};

bool Available() {
  return Arm().Neon;
}

}  // namespace

// The width must equal kWidth, since callers run that many stages.
const FilterPath kNeonFilter = {"neon", 4, LaneStage<Neon>, LaneMasks<Neon>, Available};

}  // namespace tsha::detail::collision
