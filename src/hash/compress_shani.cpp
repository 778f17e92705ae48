// The SHA extensions: sha1rnds4 does four rounds, sha1nexte carries e from
// one group of four into the next. FIPS 180 SHA has no rotation, which
// sha1msg2 always applies, so its schedule is SSE xors and shifts. SHA-1 can
// take sha1msg2 for every group, but sha1msg2 issues only about once per four
// cycles, which makes it the bound of the whole block; the default path
// therefore takes it for the first groups only and computes the rest with SSE.
// Both SHA-1 schedules are built so that the benchmark can compare them.
// Built with -msha -mssse3 -msse4.1 for this file alone.
#include <cstdint>

#include "compress.h"
#include "cpu_features.h"
#include "shani_ops.h"
#include "shani_schedule.h"

#if defined(TSHA_SHANI_EMULATED)
#define TSHA_SHANI_BACKEND kShaniEmulatedBackend
#define TSHA_SHANI_MSG2_BACKEND kShaniMsg2EmulatedBackend
#else
#define TSHA_SHANI_BACKEND kShaniBackend
#define TSHA_SHANI_MSG2_BACKEND kShaniMsg2Backend
#endif

namespace tsha::detail {
namespace {

template <bool Sha1, int Msg2Until>
void CompressShani(std::uint32_t* State, std::uint32_t* ScheduleOut, const std::uint8_t* Data,
                   std::size_t Blocks) {
  // Reverses all 16 bytes: big-endian words, the first in the top lane.
  const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(State)), 0x1B);
  __m128i e = _mm_set_epi32(static_cast<int>(State[4]), 0, 0, 0);
  __m128i x[20];
  do {  // Blocks is at least 1
    const __m128i abcdIn = abcd;
    const __m128i eIn = e;
    for (int k = 0; k < 4; ++k)
      x[k] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + 16 * k)),
                              reverse);
    __m128i before = abcd;  // abcd as the group before this one found it
    abcd = Sha1Rnds4<0>(abcd, _mm_add_epi32(e, x[0]));
#define TSHA_G(k)                                                      \
  do {                                                                 \
    if constexpr ((k) >= 4) x[k] = NextWords<Sha1, Msg2Until, (k)>(x); \
    const __m128i we = Sha1Nexte(before, x[k]);                        \
    before = abcd;                                                     \
    abcd = Sha1Rnds4<(k) / 5>(abcd, we);                               \
  } while (false)
    TSHA_G(1);
    TSHA_G(2);
    TSHA_G(3);
    TSHA_G(4);
    TSHA_G(5);
    TSHA_G(6);
    TSHA_G(7);
    TSHA_G(8);
    TSHA_G(9);
    TSHA_G(10);
    TSHA_G(11);
    TSHA_G(12);
    TSHA_G(13);
    TSHA_G(14);
    TSHA_G(15);
    TSHA_G(16);
    TSHA_G(17);
    TSHA_G(18);
    TSHA_G(19);
#undef TSHA_G
    e = Sha1Nexte(before, eIn);
    abcd = _mm_add_epi32(abcd, abcdIn);
    Data += 64;
  } while (--Blocks != 0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(State), _mm_shuffle_epi32(abcd, 0x1B));
  State[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e, 3));
  for (int k = 0; k < 4; ++k)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ScheduleOut + 4 * k),
                     _mm_shuffle_epi32(x[16 + k], 0x1B));
}

bool ShaniAvailable() {
  return CpuRunsShaniOps(Cpu());
}

}  // namespace

extern const Backend TSHA_SHANI_BACKEND;
extern const Backend TSHA_SHANI_MSG2_BACKEND;
const Backend TSHA_SHANI_BACKEND = {"shani", "sha", CompressShani<true, 8>, CompressShani<false, 8>,
                                    ShaniAvailable};
const Backend TSHA_SHANI_MSG2_BACKEND = {"shani", "sha-msg2", CompressShani<true, 20>,
                                         CompressShani<false, 20>, ShaniAvailable};

}  // namespace tsha::detail
