// The lane paths: one message per 32-bit lane of a vector, so that one pass
// of the 80 steps compresses a block of each of several messages.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "compress.h"
#include "tsha/sha.h"

namespace tsha::detail {

constexpr std::size_t kMaxLanes = 16;

// Compresses Blocks consecutive 64-byte blocks from Data[l] into lane l, for
// every lane l < Lanes. State is transposed: word k of lane l is
// State[k * Lanes + l]. Every Data[l] must be readable for Blocks * 64 bytes.
using LaneCompressFn = void (*)(std::uint32_t* State, const std::uint8_t* const* Data,
                                std::size_t Blocks);

struct LanePath {
  const char* Name;  // what TSHA_LANES and ActiveLanes() call it
  std::size_t Lanes;
  LaneCompressFn Sha1;  // htSHA1
  LaneCompressFn Sha0;  // every other hash type
  bool (*Available)();
  // What one block in every lane costs, in nanoseconds on the development
  // machine (bench/lanes_bench.cpp, rule/lanes); lane_dispatch.cpp holds the
  // single-stream costs measured beside it.
  unsigned StepCost;
};

// The digest held by the lane whose first word is State[0], in a state
// transposed for Stride lanes.
inline TSHADigest LaneDigest(const std::uint32_t* State, std::size_t Stride) {
  TSHADigest d;
  for (int k = 0; k < 5; ++k) {
    std::uint32_t w = State[k * Stride];
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap32(w);
    std::memcpy(d.data() + 4 * k, &w, 4);
  }
  return d;
}

// Only those the build enables are defined.
extern const LanePath kAvx512Lanes;
extern const LanePath kAvx2Lanes;
extern const LanePath kSseLanes;
// No lanes: the messages go single-stream, one after another.
extern const LanePath kNoLanes;

// Every lane path built, widest first; kNoLanes is last.
std::span<const LanePath* const> LanePaths();

// The lane path in use, chosen once: TSHA_LANES if set, else none when
// TSHA_BACKEND is set, else the widest this CPU runs. Raises tsha::Exception
// when TSHA_LANES names no lane path or one this CPU cannot run.
const LanePath& ActiveLanePath();
const LanePath& ChooseLanePath(const char* Lanes, const char* Backend);

// Lanes pay off while at least this many of them have a block to compress:
// floor(lane step cost / single-stream cost per block) + 1. With fewer,
// the messages go single-stream through Single. Above Path.Lanes: never,
// unless TSHA_LANES named the path: then at least while all lanes are busy.
std::size_t MinBusyLanes(const LanePath& Path, const Backend& Single);

// Test and benchmark hook: makes Path the active one, and MinBusy (unless 0)
// what MinBusyLanes answers for it; nullptr goes back to the one chosen from
// the CPU and the environment, and to the rule.
void ForceLanePathForTesting(const LanePath* Path, std::size_t MinBusy = 0);

}  // namespace tsha::detail
