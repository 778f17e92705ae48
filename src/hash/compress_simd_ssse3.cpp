// SSSE3: the schedule of each block in 128-bit vectors, the rounds in scalar
// code. Built with -mssse3 for this file alone; run only where CPUID says so.
#include "compress.h"
#include "cpu_features.h"
#include "simd_schedule.h"
#include "simd_sse.h"

namespace tsha::detail {
namespace {

struct WkBuffer {
  alignas(16) std::uint32_t Words[80];
  TSHA_INLINE void Store(int k, __m128i v) { Sse::Store(Words + 4 * k, v); }
};

template <bool Sha1>
void CompressSsse3(std::uint32_t* State, std::uint32_t* ScheduleOut, const std::uint8_t* Data,
                   std::size_t Blocks) {
  std::uint32_t h[5] = {State[0], State[1], State[2], State[3], State[4]};
  WkBuffer wk;
  __m128i x[20];
  do {  // Blocks is at least 1
    using S = Schedule<Sha1, Sse>;
    S::Load(Data, x, wk);
    Rounds80<4>(h, wk.Words, typename S::template Ahead<WkBuffer>{x, wk});
    Data += 64;
  } while (--Blocks != 0);
  for (int k = 0; k < 4; ++k) Sse::Store(ScheduleOut + 4 * k, x[16 + k]);
  for (int k = 0; k < 5; ++k) State[k] = h[k];
}

bool Ssse3Available() {
  return Cpu().Ssse3;
}

}  // namespace

const Backend kSsse3Backend = {"simd", "ssse3", CompressSsse3<true>, CompressSsse3<false>,
                               Ssse3Available};

}  // namespace tsha::detail
