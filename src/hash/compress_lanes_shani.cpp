// Two, three or four messages at once on the SHA extensions, their streams
// interleaved group by group (shani_streams.h).
//
// Built with -msha -mssse3 -msse4.1 for this file alone; the tests build it
// once more over the instruction model (TSHA_SHANI_EMULATED).
#include <cstdint>
#include <utility>

#include "cpu_features.h"
#include "lanes.h"
#include "shani_streams.h"

#if defined(TSHA_SHANI_EMULATED)
#define TSHA_SHANI_LANES(n) kShani##n##LanesEmulated
#define TSHA_SHANI_NAME(n) "shani" #n "-model"
#else
#define TSHA_SHANI_LANES(n) kShani##n##Lanes
#define TSHA_SHANI_NAME(n) "shani" #n
#endif

namespace tsha::detail {
namespace {

template <bool Sha1, std::size_t N, int... k>
[[gnu::always_inline]] inline void Groups(ShaniStreams<N>& S, std::integer_sequence<int, k...>) {
  (S.template Group<Sha1, k>(), ...);
}

template <bool Sha1, std::size_t N>
void CompressStreams(std::uint32_t* State, const std::uint8_t* const* Data, std::size_t Blocks) {
  ShaniStreams<N> s;
  s.Load(State, N, 0);
  for (std::size_t b = 0; b < Blocks; ++b) {
    s.Begin(Data, 64 * b);
    Groups<Sha1>(s, std::make_integer_sequence<int, 20>{});
    s.End();
  }
  s.Store(State, N, 0);
}

bool Available() {
  return CpuRunsShaniOps(Cpu());
}

}  // namespace

extern const LanePath TSHA_SHANI_LANES(2);
extern const LanePath TSHA_SHANI_LANES(3);
extern const LanePath TSHA_SHANI_LANES(4);
const LanePath TSHA_SHANI_LANES(2) = {TSHA_SHANI_NAME(2), 2, CompressStreams<true, 2>,
                                      CompressStreams<false, 2>, Available};
const LanePath TSHA_SHANI_LANES(3) = {TSHA_SHANI_NAME(3), 3, CompressStreams<true, 3>,
                                      CompressStreams<false, 3>, Available};
const LanePath TSHA_SHANI_LANES(4) = {TSHA_SHANI_NAME(4), 4, CompressStreams<true, 4>,
                                      CompressStreams<false, 4>, Available};

}  // namespace tsha::detail
