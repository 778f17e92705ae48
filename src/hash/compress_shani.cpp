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

#if defined(TSHA_SHANI_EMULATED)
#define TSHA_SHANI_BACKEND kShaniEmulatedBackend
#define TSHA_SHANI_MSG2_BACKEND kShaniMsg2EmulatedBackend
#else
#define TSHA_SHANI_BACKEND kShaniBackend
#define TSHA_SHANI_MSG2_BACKEND kShaniMsg2Backend
#endif

namespace tsha::detail {
namespace {

// Vectors hold four schedule words with the first in the top lane, as the
// instructions want them: X[k] = {W[4k+3], W[4k+2], W[4k+1], W[4k]} from
// lane 0 up.
//
// From W[32] on (k >= 8) the schedule also obeys W[t] = W[t-6] ^ W[t-16] ^
// W[t-28] ^ W[t-32], rotated by 2 for SHA-1: the FIPS recurrence applied to
// itself, with no lane depending on another. SHA-1 takes sha1msg2 while k is
// below Msg2Until.
template <bool Sha1, int Msg2Until, int k>
[[gnu::always_inline]] inline __m128i NextWords(const __m128i* X) {
  if constexpr (Sha1 && (k < 8 || k < Msg2Until)) {
    return Sha1Msg2(_mm_xor_si128(Sha1Msg1(X[k - 4], X[k - 3]), X[k - 2]), X[k - 1]);
  } else if constexpr (Sha1) {
    const __m128i x = _mm_xor_si128(_mm_xor_si128(_mm_alignr_epi8(X[k - 2], X[k - 1], 8), X[k - 4]),
                                    _mm_xor_si128(X[k - 7], X[k - 8]));
    return _mm_or_si128(_mm_slli_epi32(x, 2), _mm_srli_epi32(x, 30));
  } else if constexpr (k < 8) {
    // W[t-16] ^ W[t-14] ^ W[t-8], then W[t-3]: W[t+1..t-1] of X[k-1] move up a
    // lane, and W[t], the word being computed, is mended into the bottom one.
    const __m128i r = _mm_xor_si128(_mm_xor_si128(Sha1Msg1(X[k - 4], X[k - 3]), X[k - 2]),
                                    _mm_slli_si128(X[k - 1], 4));
    return _mm_xor_si128(r, _mm_srli_si128(r, 12));
  } else {
    return _mm_xor_si128(_mm_xor_si128(_mm_alignr_epi8(X[k - 2], X[k - 1], 8), X[k - 4]),
                         _mm_xor_si128(X[k - 7], X[k - 8]));
  }
}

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
  const CpuFeatures& cpu = Cpu();
#if defined(TSHA_SHANI_EMULATED)
  return cpu.Ssse3 && cpu.Sse41;
#else
  return cpu.Sha && cpu.Ssse3 && cpu.Sse41;
#endif
}

}  // namespace

extern const Backend TSHA_SHANI_BACKEND;
extern const Backend TSHA_SHANI_MSG2_BACKEND;
const Backend TSHA_SHANI_BACKEND = {"shani", "sha", CompressShani<true, 8>, CompressShani<false, 8>,
                                    ShaniAvailable};
const Backend TSHA_SHANI_MSG2_BACKEND = {"shani", "sha-msg2", CompressShani<true, 20>,
                                         CompressShani<false, 20>, ShaniAvailable};

}  // namespace tsha::detail
