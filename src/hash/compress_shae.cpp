// The ARMv8 SHA1 instructions: SHA1C, SHA1P and SHA1M do four rounds each on
// a, b, c, d in one vector and e in a scalar; SHA1H gives the e of the next
// group. SHA1SU0 and SHA1SU1 compute SHA-1's schedule four words at a time,
// but SHA1SU1 rotates, so FIPS 180 SHA takes its schedule from NEON xors.
// Built with the crypto extension for this file alone; run only where the
// CPU says it has the instructions.
#include <arm_neon.h>

#include <cstdint>
#include <utility>

#include "arm_features.h"
#include "compress.h"
#include "shae_rounds.h"
#include "simd_neon.h"

namespace tsha::detail {
namespace {

template <bool Sha1, int k>
TSHA_INLINE void Group(uint32x4_t (&X)[20], uint32x4_t& abcd, std::uint32_t& e) {
  if constexpr (k >= 4) X[k] = NextWords<Sha1, k>(X);
  const std::uint32_t nextE = vsha1h_u32(vgetq_lane_u32(abcd, 0));
  abcd = Rounds4<k>(abcd, e, vaddq_u32(X[k], vdupq_n_u32(kK[k / 5])));
  e = nextE;
}

template <bool Sha1, int... k>
TSHA_INLINE void Groups(uint32x4_t (&X)[20], uint32x4_t& abcd, std::uint32_t& e,
                        std::integer_sequence<int, k...>) {
  (Group<Sha1, k>(X, abcd, e), ...);
}

template <bool Sha1>
void CompressShae(std::uint32_t* State, std::uint32_t* ScheduleOut, const std::uint8_t* Data,
                  std::size_t Blocks) {
  uint32x4_t abcd = vld1q_u32(State);
  std::uint32_t e = State[4];
  uint32x4_t x[20];
  do {  // Blocks is at least 1
    const uint32x4_t abcdIn = abcd;
    const std::uint32_t eIn = e;
    for (int k = 0; k < 4; ++k) x[k] = Neon::LoadBigEndian(Data + 16 * k);
    Groups<Sha1>(x, abcd, e, std::make_integer_sequence<int, 20>{});
    abcd = vaddq_u32(abcd, abcdIn);
    e += eIn;
    Data += 64;
  } while (--Blocks != 0);
  vst1q_u32(State, abcd);
  State[4] = e;
  for (int k = 0; k < 4; ++k) vst1q_u32(ScheduleOut + 4 * k, x[16 + k]);
}

bool ShaeAvailable() {
  return Arm().Sha1;
}

}  // namespace

const Backend kShaeBackend = {"shae", "armv8-sha1", CompressShae<true>, CompressShae<false>,
                              ShaeAvailable};

}  // namespace tsha::detail
