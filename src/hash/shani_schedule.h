// The message schedule four words at a time for the SHA-extension paths,
// single-stream and interleaved, over the instructions of shani_ops.h (real
// or modelled). Internal linkage: each file builds its own.
#pragma once

#include <immintrin.h>

#include "shani_ops.h"

namespace tsha::detail {
namespace {

// Vectors hold four schedule words with the first in the top lane, as the
// instructions want them: X[k] = {W[4k+3], W[4k+2], W[4k+1], W[4k]} from
// lane 0 up.
//
// From W[32] on (k >= 8) the schedule also obeys W[t] = W[t-6] ^ W[t-16] ^
// W[t-28] ^ W[t-32], rotated by 2 for SHA-1: the FIPS recurrence applied to
// itself, with no lane depending on another. SHA-1 takes sha1msg2 while k is
// below Msg2Until (0: never; the interleaved streams, where the SHA unit
// is the bound and sha1msg2 its slowest instruction).
template <int n>
[[gnu::always_inline]] inline __m128i Rol(__m128i x) {
  return _mm_or_si128(_mm_slli_epi32(x, n), _mm_srli_epi32(x, 32 - n));
}

template <bool Sha1, int Msg2Until, int k>
[[gnu::always_inline]] inline __m128i NextWords(const __m128i* X) {
  if constexpr (Sha1 && k < Msg2Until) {
    return Sha1Msg2(_mm_xor_si128(Sha1Msg1(X[k - 4], X[k - 3]), X[k - 2]), X[k - 1]);
  } else if constexpr (Sha1 && k < 8) {
    // As FIPS 180 SHA below, rotated: W[t] = rol1(r3) is mended into the
    // bottom lane as rol1(r0) ^ rol1(W[t]).
    const __m128i r = Rol<1>(_mm_xor_si128(_mm_xor_si128(Sha1Msg1(X[k - 4], X[k - 3]), X[k - 2]),
                                           _mm_slli_si128(X[k - 1], 4)));
    return _mm_xor_si128(r, Rol<1>(_mm_srli_si128(r, 12)));
  } else if constexpr (Sha1) {
    const __m128i x = _mm_xor_si128(_mm_xor_si128(_mm_alignr_epi8(X[k - 2], X[k - 1], 8), X[k - 4]),
                                    _mm_xor_si128(X[k - 7], X[k - 8]));
    return Rol<2>(x);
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

}  // namespace
}  // namespace tsha::detail
