// The lane paths: several messages compressed side by side, one per 32-bit
// lane of a vector or one per interleaved stream of SHA instructions, so
// that one pass compresses a block of each of several messages.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "compress.h"
#include "tsha/sha.h"

namespace tsha::detail {

constexpr std::size_t kMaxLanes = 16;
constexpr std::size_t kMaxLanePaths = 12;

// Compresses Blocks (at least 1) consecutive 64-byte blocks from Data[l] into
// lane l, for every lane l < Lanes. State is transposed: word k of lane l is
// State[k * Lanes + l]. Every Data[l] must be readable for Blocks * 64 bytes.
using LaneCompressFn = void (*)(std::uint32_t* State, const std::uint8_t* const* Data,
                                std::size_t Blocks);

struct LanePath {
  const char* Name;  // what TSHA_LANES and ActiveLanes() call it
  std::size_t Lanes;
  LaneCompressFn Sha1;  // htSHA1
  LaneCompressFn Sha0;  // every other hash type
  bool (*Available)();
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
extern const LanePath kShani2Lanes;  // interleaved SHA-extension streams
extern const LanePath kShani3Lanes;
extern const LanePath kShani4Lanes;
extern const LanePath kAvx2Shani2Lanes;  // both: AVX2 lanes beside SHA-extension streams
extern const LanePath kAvx2Shani4Lanes;
extern const LanePath kShae2Lanes;  // interleaved ARMv8 SHA1-instruction streams
// No lanes: the messages go single-stream, one after another.
extern const LanePath kNoLanes;

// Every lane path built; kNoLanes is last. One entry per path: a new path is
// one more line in lane_dispatch.cpp, and the calibration times it too.
std::span<const LanePath* const> LanePaths();

// ---- The choice, by measurement ---------------------------------------------

// What one lane path costs on this CPU: nanoseconds for one block in every
// lane (a step), all lanes busy.
struct LaneFigure {
  const LanePath* Path;
  double StepNs;
};

// What the calibration measured, for one variant: the single-stream path's
// nanoseconds per block and every lane path this CPU runs.
struct LaneFigures {
  double SingleNs = 0;
  LaneFigure Paths[kMaxLanePaths] = {};
  std::size_t Count = 0;
  double TookNs = 0;  // the calibration's own time
};

// The lane path to run and the number of busy lanes from which it pays:
// while fewer have a block, the messages go single-stream. MinBusy above
// Path->Lanes means lanes never run.
struct LaneChoice {
  const LanePath* Path;
  std::size_t MinBusy;
};

// The choice from figures alone. Named (TSHA_LANES) is the path to run, or
// nullptr to take the one that compresses the most blocks a nanosecond if
// it beats the single stream, else none. Lanes pay while at least
// floor(step / single block) + 1 of them are busy; a named path runs at
// least while all its lanes are.
LaneChoice ChooseLanes(const LaneFigures& Figures, const LanePath* Named);

// Times the single-stream path Single and every lane path this CPU runs on
// a few blocks in cache (repeated, the best of each kept): well under a
// millisecond.
LaneFigures MeasureLanes(const Backend& Single, bool Sha1);

// What TSHA_LANES and TSHA_BACKEND ask for: nullptr to choose by measuring,
// kNoLanes when TSHA_BACKEND forces a single-stream path (and TSHA_LANES is
// unset), or the named path. Raises tsha::Exception when TSHA_LANES names no
// lane path or one this CPU cannot run.
const LanePath* NamedLanePath(const char* Lanes, const char* Backend);

// The choice in use for SHA-1 (Sha1) or FIPS 180 SHA, made once per process
// and variant from the environment and the measured figures (only measured
// when needed). Raises as NamedLanePath does.
const LaneChoice& ActiveLaneChoice(bool Sha1);

// The choice for SHA-1 and its figures, in words, for `tsha --version` and
// the benchmark.
std::string DescribeLaneChoice();

// Test and benchmark hook: makes Path the lane path in use, with lanes from
// MinBusy busy ones (0: by the measured figures); nullptr goes back to the
// choice made from the CPU and the environment.
void ForceLanePathForTesting(const LanePath* Path, std::size_t MinBusy = 0);

}  // namespace tsha::detail
