// Interleaved SHA-extension streams: N messages, one block each, their
// groups of four rounds issued side by side so that one stream's sha1rnds4
// runs while the others wait on their latency. SHA-1 takes its schedule
// from sha1msg1 and sha1msg2 throughout: with several streams the vector
// units, not the SHA unit, are the bound, and sha1msg2 saves them work.
// FIPS 180 SHA takes compress_shani.cpp's SSE schedule.
//
// The working state is only seen at group boundaries: after Group<g>, abcd
// holds a, b, c, d after step 4g + 3 (e is folded into the next group's
// words), and x[k] the expanded words 4k to 4k + 3. A step inside a group
// (such as 58 or 65) is not observable here; code that needs the state there
// must step the plain rounds from the boundary before it.
//
// Internal linkage, over the instructions of shani_ops.h (real or modelled).
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <utility>

#include "shani_ops.h"
#include "shani_schedule.h"

namespace tsha::detail {
namespace {

template <std::size_t N>
struct ShaniStreams {
  __m128i x[N][20];
  __m128i abcd[N];
  __m128i e[N];
  __m128i before[N];  // abcd as the group before this one found it
  __m128i abcdIn[N];  // the block's chaining values
  __m128i eIn[N];

  // Stream l from lane First + l of a state transposed for Stride lanes.
  void Load(const std::uint32_t* State, std::size_t Stride, std::size_t First) {
    for (std::size_t l = 0; l < N; ++l) {
      const auto word = [&](std::size_t k) {
        return static_cast<int>(State[k * Stride + First + l]);
      };
      abcd[l] = _mm_set_epi32(word(0), word(1), word(2), word(3));
      e[l] = _mm_set_epi32(word(4), 0, 0, 0);
    }
  }

  void Store(std::uint32_t* State, std::size_t Stride, std::size_t First) const {
    for (std::size_t l = 0; l < N; ++l) {
      std::uint32_t* s = State + First + l;
      s[0 * Stride] = static_cast<std::uint32_t>(_mm_extract_epi32(abcd[l], 3));
      s[1 * Stride] = static_cast<std::uint32_t>(_mm_extract_epi32(abcd[l], 2));
      s[2 * Stride] = static_cast<std::uint32_t>(_mm_extract_epi32(abcd[l], 1));
      s[3 * Stride] = static_cast<std::uint32_t>(_mm_extract_epi32(abcd[l], 0));
      s[4 * Stride] = static_cast<std::uint32_t>(_mm_extract_epi32(e[l], 3));
    }
  }

  // The block at Data[l] + Offset for stream l.
  [[gnu::always_inline]] void Begin(const std::uint8_t* const* Data, std::size_t Offset) {
    // Reverses all 16 bytes: big-endian words, the first in the top lane.
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    for (std::size_t l = 0; l < N; ++l) {
      abcdIn[l] = abcd[l];
      eIn[l] = e[l];
      for (int k = 0; k < 4; ++k)
        x[l][k] = _mm_shuffle_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data[l] + Offset + 16 * k)), reverse);
    }
  }

  [[gnu::always_inline]] void End() {
    for (std::size_t l = 0; l < N; ++l) {
      e[l] = Sha1Nexte(before[l], eIn[l]);
      abcd[l] = _mm_add_epi32(abcd[l], abcdIn[l]);
    }
  }

  // Group k (0..19) of every stream.
  template <bool Sha1, int k>
  [[gnu::always_inline]] void Group() {
    Group<Sha1, k>(std::make_index_sequence<N>{});
  }

  template <bool Sha1, int k, std::size_t... l>
  [[gnu::always_inline]] void Group(std::index_sequence<l...>) {
    if constexpr (k >= 4) ((x[l][k] = NextWords<Sha1, 20, k>(x[l])), ...);
    if constexpr (k == 0) {
      ((before[l] = abcd[l], abcd[l] = Sha1Rnds4<0>(abcd[l], _mm_add_epi32(e[l], x[l][0]))), ...);
    } else {
      (
          [&] {
            const __m128i we = Sha1Nexte(before[l], x[l][k]);
            before[l] = abcd[l];
            abcd[l] = Sha1Rnds4<k / 5>(abcd[l], we);
          }(),
          ...);
    }
  }
};

}  // namespace
}  // namespace tsha::detail
