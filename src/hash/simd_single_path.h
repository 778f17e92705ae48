// One block at a time: the schedule in 128-bit vectors of the vector type V
// (SSE, NEON), the rounds in scalar code. Internal linkage for the same
// reason as simd_rounds.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "simd_rounds.h"
#include "simd_schedule.h"

namespace tsha::detail {
namespace {

template <class V>
struct WkBuffer {
  alignas(16) std::uint32_t Words[80];
  TSHA_INLINE void Store(int k, typename V::T v) { V::Store(Words + 4 * k, v); }
};

template <bool Sha1, class V>
void CompressSingle(std::uint32_t* State, std::uint32_t* ScheduleOut, const std::uint8_t* Data,
                    std::size_t Blocks) {
  std::uint32_t h[5] = {State[0], State[1], State[2], State[3], State[4]};
  WkBuffer<V> wk;
  typename V::T x[20];
  do {  // Blocks is at least 1
    using S = Schedule<Sha1, V>;
    S::Load(Data, x, wk);
    Rounds80<4>(h, wk.Words, typename S::template Ahead<WkBuffer<V>>{x, wk});
    Data += 64;
  } while (--Blocks != 0);
  for (int k = 0; k < 4; ++k) V::Store(ScheduleOut + 4 * k, x[16 + k]);
  for (int k = 0; k < 5; ++k) State[k] = h[k];
}

}  // namespace
}  // namespace tsha::detail
