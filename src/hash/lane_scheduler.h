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
  // Returns the lanes whose blocks ran out, bit l for lane l.
  std::uint32_t Step(LaneCompressFn Compress) {
    static_assert(kMaxLanes <= 32);
    const std::size_t n = std::min(FLanes, kMaxLanes);
    std::size_t blocks = SIZE_MAX;
    // Filled for every lane below; not cleared first, which costs a string
    // store a step.
    const std::uint8_t* src[kMaxLanes];
    std::uint32_t idle = 0;
    for (std::size_t l = 0; l < n; ++l) {
      src[l] = FWork[l].Src;
      if (FWork[l].Blocks > 0)
        blocks = std::min(blocks, FWork[l].Blocks);
      else
        idle |= 1u << l;
    }
    std::uint32_t kept[5 * kMaxLanes];
    if (idle != 0) {
      const std::uint8_t* any = nullptr;
      for (std::size_t l = 0; l < n && any == nullptr; ++l)
        if (FWork[l].Blocks > 0) any = FWork[l].Src;
      for (std::size_t l = 0; l < n; ++l)
        if (idle & (1u << l)) {
          src[l] = any;
          for (int k = 0; k < 5; ++k) kept[k * n + l] = FState[k * n + l];
        }
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    Compress(FState, src, blocks);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    std::uint32_t out = 0;
    for (std::size_t l = 0; l < n; ++l) {
      LaneBlocks& w = FWork[l];
      if (idle & (1u << l)) {
        for (int k = 0; k < 5; ++k) FState[k * n + l] = kept[k * n + l];
        continue;
      }
      w.Src += 64 * blocks;
      w.Blocks -= blocks;
      if (w.Blocks == 0) out |= 1u << l;
    }
    return out;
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
