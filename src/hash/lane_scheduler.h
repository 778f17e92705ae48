// The lane scheduling that HashMany and TLaneHasher share: each lane holds
// the next whole blocks of its message, or none; a step compresses, in every
// lane that has blocks, as many as the one with the fewest has.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "compress.h"
#include "constants.h"
#include "lanes.h"
#include "tsha/hash_many.h"

namespace tsha::detail {

// A view of the lanes' state (transposed, 5 * Lanes words, zero until a lane
// is started) and their work, which the caller owns.
class LaneScheduler {
 public:
  LaneScheduler(std::uint32_t* State, LaneBlocks* Work, std::size_t Lanes)
      : FState(State), FWork(Work), FLanes(Lanes) {}

  std::size_t Lanes() const { return FLanes; }
  LaneBlocks& Work(std::size_t Lane) { return FWork[Lane]; }
  const LaneBlocks& Work(std::size_t Lane) const { return FWork[Lane]; }

  void Start(std::size_t Lane) {
    for (int k = 0; k < 5; ++k) FState[k * FLanes + Lane] = kInitialState[k];
  }
  TSHADigest Digest(std::size_t Lane) const { return LaneDigest(FState + Lane, FLanes); }

  // One step over the lanes with blocks (at least one must have some). Idle
  // lanes read the first busy lane's blocks and keep their own state: a
  // hungry lane's is its message's so far, and every lane's is defined (all
  // zero until started), so no step computes from indeterminate values.
  // Returns the blocks each busy lane advanced by.
  std::size_t Step(LaneCompressFn Compress) {
    std::size_t blocks = SIZE_MAX;
    const std::uint8_t* any = nullptr;
    for (std::size_t l = 0; l < FLanes; ++l)
      if (FWork[l].Blocks > 0) {
        blocks = std::min(blocks, FWork[l].Blocks);
        any = FWork[l].Src;
      }
    const std::uint8_t* src[kMaxLanes] = {};
    std::uint32_t kept[5 * kMaxLanes];
    bool idle = false;
    for (std::size_t l = 0; l < FLanes; ++l) {
      if (FWork[l].Blocks > 0) {
        src[l] = FWork[l].Src;
        continue;
      }
      src[l] = any;
      idle = true;
      for (int k = 0; k < 5; ++k) kept[k * FLanes + l] = FState[k * FLanes + l];
    }
    Compress(FState, src, blocks);
    for (std::size_t l = 0; l < FLanes; ++l) {
      LaneBlocks& w = FWork[l];
      if (w.Blocks > 0) {
        w.Src += 64 * blocks;
        w.Blocks -= blocks;
      } else if (idle) {
        for (int k = 0; k < 5; ++k) FState[k * FLanes + l] = kept[k * FLanes + l];
      }
    }
    return blocks;
  }

  // Compresses the lane's blocks on the single-stream path; its work ends
  // empty.
  void RunSingle(std::size_t Lane, CompressFn Compress) {
    LaneBlocks& w = FWork[Lane];
    if (w.Blocks == 0) return;
    std::uint32_t state[5];
    for (int k = 0; k < 5; ++k) state[k] = FState[k * FLanes + Lane];
    std::uint32_t schedule[16];
    Compress(state, schedule, w.Src, w.Blocks);
    for (int k = 0; k < 5; ++k) FState[k * FLanes + Lane] = state[k];
    w.Src += 64 * w.Blocks;
    w.Blocks = 0;
  }

 private:
  std::uint32_t* FState;
  LaneBlocks* FWork;
  std::size_t FLanes;
};

}  // namespace tsha::detail
