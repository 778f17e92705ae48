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
#include "simd_neon.h"
#include "simd_schedule.h"

namespace tsha::detail {
namespace {

constexpr std::uint32_t kK[4] = {0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xCA62C1D6u};

// Four rounds of group g (0..19), with W + K in wk.
template <int g>
TSHA_INLINE uint32x4_t Rounds4(uint32x4_t abcd, std::uint32_t e, uint32x4_t wk) {
  if constexpr (g < 5)
    return vsha1cq_u32(abcd, e, wk);
  else if constexpr (g >= 10 && g < 15)
    return vsha1mq_u32(abcd, e, wk);
  else
    return vsha1pq_u32(abcd, e, wk);
}

// X[k] holds W[4k..4k+3], W[4k] in lane 0.
template <bool Sha1, int k>
TSHA_INLINE uint32x4_t NextWords(const uint32x4_t* X) {
  if constexpr (Sha1)
    return vsha1su1q_u32(vsha1su0q_u32(X[k - 4], X[k - 3], X[k - 2]), X[k - 1]);
  else
    return Schedule<false, Neon>::template Next<k>(X);
}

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
