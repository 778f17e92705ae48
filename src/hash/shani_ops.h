// The four SHA-1 instructions as compress_shani.cpp uses them: the real
// intrinsics, or, where TSHA_SHANI_EMULATED is defined (test builds only), a
// plain model of each written from the instruction descriptions in Intel's
// SDM, so that the same path can be checked on a CPU without the extensions.
#pragma once

#include <immintrin.h>

#include <bit>
#include <cstdint>

#include "constants.h"
#include "cpu_features.h"

namespace tsha::detail {
namespace {

#if !defined(TSHA_SHANI_EMULATED)

// Whether the CPU runs what these name: the real instructions need the SHA
// extensions, the model only the SSE the paths around it use.
inline bool CpuRunsShaniOps(const CpuFeatures& Cpu) {
  return Cpu.Sha && Cpu.Ssse3 && Cpu.Sse41;
}

template <int Func>
[[gnu::always_inline]] inline __m128i Sha1Rnds4(__m128i abcd, __m128i w) {
  return _mm_sha1rnds4_epu32(abcd, w, Func);
}
[[gnu::always_inline]] inline __m128i Sha1Nexte(__m128i a, __m128i b) {
  return _mm_sha1nexte_epu32(a, b);
}
[[gnu::always_inline]] inline __m128i Sha1Msg1(__m128i a, __m128i b) {
  return _mm_sha1msg1_epu32(a, b);
}
[[gnu::always_inline]] inline __m128i Sha1Msg2(__m128i a, __m128i b) {
  return _mm_sha1msg2_epu32(a, b);
}

#else

inline bool CpuRunsShaniOps(const CpuFeatures& Cpu) {
  return Cpu.Ssse3 && Cpu.Sse41;
}

// Lanes as the SDM names them: [3] is bits 127:96, [0] bits 31:0.
struct Lanes {
  std::uint32_t v[4];
  explicit Lanes(__m128i x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(v), x); }
  Lanes() = default;
  __m128i Get() const { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(v)); }
};

template <int Func>
__m128i Sha1Rnds4(__m128i src1, __m128i src2) {
  const Lanes s1(src1), s2(src2);
  std::uint32_t a = s1.v[3], b = s1.v[2], c = s1.v[1], d = s1.v[0], e = 0;
  const std::uint32_t w[4] = {s2.v[3], s2.v[2], s2.v[1], s2.v[0]};
  for (int i = 0; i < 4; ++i) {
    std::uint32_t f;
    if (Func == 0)
      f = (b & c) ^ (~b & d);
    else if (Func == 2)
      f = (b & c) ^ (b & d) ^ (c & d);
    else
      f = b ^ c ^ d;
    // Round 0 takes no E: the caller has added it into W0 (W0E).
    const std::uint32_t next = f + std::rotl(a, 5) + w[i] + e + kRoundConstants[Func];
    e = d;
    d = c;
    c = std::rotl(b, 30);
    b = a;
    a = next;
  }
  Lanes out;
  out.v[3] = a;
  out.v[2] = b;
  out.v[1] = c;
  out.v[0] = d;
  return out.Get();
}

inline __m128i Sha1Nexte(__m128i src1, __m128i src2) {
  const Lanes s1(src1);
  Lanes out(src2);
  out.v[3] += std::rotl(s1.v[3], 30);
  return out.Get();
}

inline __m128i Sha1Msg1(__m128i src1, __m128i src2) {
  const Lanes s1(src1), s2(src2);
  const std::uint32_t w0 = s1.v[3], w1 = s1.v[2], w2 = s1.v[1], w3 = s1.v[0];
  const std::uint32_t w4 = s2.v[3], w5 = s2.v[2];
  Lanes out;
  out.v[3] = w2 ^ w0;
  out.v[2] = w3 ^ w1;
  out.v[1] = w4 ^ w2;
  out.v[0] = w5 ^ w3;
  return out.Get();
}

inline __m128i Sha1Msg2(__m128i src1, __m128i src2) {
  const Lanes s1(src1), s2(src2);
  const std::uint32_t w13 = s2.v[2], w14 = s2.v[1], w15 = s2.v[0];
  const std::uint32_t w16 = std::rotl(s1.v[3] ^ w13, 1);
  const std::uint32_t w17 = std::rotl(s1.v[2] ^ w14, 1);
  const std::uint32_t w18 = std::rotl(s1.v[1] ^ w15, 1);
  const std::uint32_t w19 = std::rotl(s1.v[0] ^ w16, 1);
  Lanes out;
  out.v[3] = w16;
  out.v[2] = w17;
  out.v[1] = w18;
  out.v[0] = w19;
  return out.Get();
}

#endif

}  // namespace
}  // namespace tsha::detail
