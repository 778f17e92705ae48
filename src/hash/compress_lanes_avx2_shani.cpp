// The vector and SHA units at once: eight messages in the AVX2 lanes
// (lanes 0-7) and two or four in interleaved SHA-extension streams (the
// lanes after), a group of four steps of one beside a group of the other,
// so that the SHA unit works while the vector units do the AVX2 steps.
//
// Built with -mavx2 -msha -mssse3 -msse4.1 for this file alone; the tests
// build it once more over the instruction model (TSHA_SHANI_EMULATED).
#include <cstdint>
#include <utility>

#include "avx2_lanes.h"
#include "cpu_features.h"
#include "lane_rounds.h"
#include "lanes.h"
#include "shani_streams.h"

#if defined(TSHA_SHANI_EMULATED)
#define TSHA_BOTH_LANES(n) kAvx2Shani##n##LanesEmulated
#define TSHA_BOTH_NAME(n) "avx2+shani" #n "-model"
#else
#define TSHA_BOTH_LANES(n) kAvx2Shani##n##Lanes
#define TSHA_BOTH_NAME(n) "avx2+shani" #n
#endif

namespace tsha::detail {
namespace {

using T = Avx2::T;

template <bool Sha1, std::size_t N, int... g>
[[gnu::always_inline]] inline void Groups(T* A, T* W, ShaniStreams<N>& S,
                                          std::integer_sequence<int, g...>) {
  ((lanes::Steps<Avx2, Sha1>(A, W, std::index_sequence<4 * g, 4 * g + 1, 4 * g + 2, 4 * g + 3>{}),
    S.template Group<Sha1, g>()),
   ...);
}

template <bool Sha1, std::size_t N>
void CompressBoth(std::uint32_t* State, const std::uint8_t* const* Data, std::size_t Blocks) {
  constexpr std::size_t n = 8 + N;
  T H[5];
  for (int k = 0; k < 5; ++k) H[k] = Avx2::Load(State + k * n);
  ShaniStreams<N> s;
  s.Load(State, n, 8);
  for (std::size_t b = 0; b < Blocks; ++b) {
    T W[16];
    Avx2::LoadBlocks(W, Data, b * 64);
    s.Begin(Data + 8, b * 64);
    T A[5] = {H[0], H[1], H[2], H[3], H[4]};
    Groups<Sha1>(A, W, s, std::make_integer_sequence<int, 20>{});
    for (int k = 0; k < 5; ++k) H[k] = Avx2::Add(H[k], A[k]);
    s.End();
  }
  for (int k = 0; k < 5; ++k) Avx2::Store(State + k * n, H[k]);
  s.Store(State, n, 8);
}

bool Available() {
  return Cpu().Avx2 && CpuRunsShaniOps(Cpu());
}

}  // namespace

extern const LanePath TSHA_BOTH_LANES(2);
extern const LanePath TSHA_BOTH_LANES(4);
const LanePath TSHA_BOTH_LANES(2) = {TSHA_BOTH_NAME(2), 10, CompressBoth<true, 2>,
                                     CompressBoth<false, 2>, Available};
const LanePath TSHA_BOTH_LANES(4) = {TSHA_BOTH_NAME(4), 12, CompressBoth<true, 4>,
                                     CompressBoth<false, 4>, Available};

}  // namespace tsha::detail
