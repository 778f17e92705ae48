// Two messages at once on the ARMv8 SHA1 instructions, their streams
// interleaved group by group, so that one stream's rounds issue while the
// other's wait on their latency. The rounds and schedule are
// compress_shae.cpp's (shae_rounds.h).
//
// The working state is only seen at group boundaries: after group g, abcd
// and e hold the state after step 4g + 3, and x[k] the expanded words 4k to
// 4k + 3; a step inside a group (such as 58 or 65) is not observable here.
//
// Built with the crypto extension for this file alone; run only where the
// CPU says it has the instructions.
#include <arm_neon.h>

#include <cstdint>
#include <utility>

#include "arm_features.h"
#include "lanes.h"
#include "shae_rounds.h"
#include "simd_neon.h"

namespace tsha::detail {
namespace {

constexpr std::size_t kStreams = 2;

struct Streams {
  uint32x4_t x[kStreams][20];
  uint32x4_t abcd[kStreams];
  std::uint32_t e[kStreams];
};

template <bool Sha1, int k, std::size_t... l>
TSHA_INLINE void Group(Streams& S, std::index_sequence<l...>) {
  if constexpr (k >= 4) ((S.x[l][k] = NextWords<Sha1, k>(S.x[l])), ...);
  (
      [&] {
        const std::uint32_t nextE = vsha1h_u32(vgetq_lane_u32(S.abcd[l], 0));
        S.abcd[l] = Rounds4<k>(S.abcd[l], S.e[l], vaddq_u32(S.x[l][k], vdupq_n_u32(kK[k / 5])));
        S.e[l] = nextE;
      }(),
      ...);
}

template <bool Sha1, int... k>
TSHA_INLINE void Groups(Streams& S, std::integer_sequence<int, k...>) {
  (Group<Sha1, k>(S, std::make_index_sequence<kStreams>{}), ...);
}

template <bool Sha1>
void CompressStreams(std::uint32_t* State, const std::uint8_t* const* Data, std::size_t Blocks) {
  constexpr std::size_t n = kStreams;
  Streams s;
  for (std::size_t l = 0; l < n; ++l) {
    const std::uint32_t words[4] = {State[l], State[n + l], State[2 * n + l], State[3 * n + l]};
    s.abcd[l] = vld1q_u32(words);
    s.e[l] = State[4 * n + l];
  }
  for (std::size_t b = 0; b < Blocks; ++b) {
    uint32x4_t abcdIn[n];
    std::uint32_t eIn[n];
    for (std::size_t l = 0; l < n; ++l) {
      abcdIn[l] = s.abcd[l];
      eIn[l] = s.e[l];
      for (int k = 0; k < 4; ++k) s.x[l][k] = Neon::LoadBigEndian(Data[l] + 64 * b + 16 * k);
    }
    Groups<Sha1>(s, std::make_integer_sequence<int, 20>{});
    for (std::size_t l = 0; l < n; ++l) {
      s.abcd[l] = vaddq_u32(s.abcd[l], abcdIn[l]);
      s.e[l] += eIn[l];
    }
  }
  for (std::size_t l = 0; l < n; ++l) {
    std::uint32_t words[4];
    vst1q_u32(words, s.abcd[l]);
    for (std::size_t k = 0; k < 4; ++k) State[k * n + l] = words[k];
    State[4 * n + l] = s.e[l];
  }
}

bool Available() {
  return Arm().Sha1;
}

}  // namespace

const LanePath kShae2Lanes = {"shae2", kStreams, CompressStreams<true>, CompressStreams<false>,
                              Available};

}  // namespace tsha::detail
