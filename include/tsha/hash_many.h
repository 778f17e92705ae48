// Many messages at once: each message on its own 32-bit lane of a vector, so
// one pass of the compression serves several messages.
//
//   std::vector<std::span<const std::byte>> messages = ...;
//   std::vector<tsha::TSHADigest> digests(messages.size());
//   tsha::HashMany(tsha::htSHA1, messages, digests);
//
// Digests[i] is what TSHA gives for Messages[i]. Neither form allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "tsha/sha.h"

namespace tsha {

namespace detail {
struct LanePath;
struct Backend;
// A lane's next whole blocks, in the scheduler HashMany and TLaneHasher share.
struct LaneBlocks {
  const std::uint8_t* Src = nullptr;
  std::size_t Blocks = 0;  // how many there are at Src; 0: none
};
}  // namespace detail

// ---- One call for a whole set -----------------------------------------------

// Hashes each of Messages on its own into Digests[i]: any number of messages,
// of any lengths. Raises Exception, writing nothing, when Digests is shorter
// than Messages. It keeps nothing between calls: any number of threads may
// call it at once, each with Digests of its own.
void HashMany(THashType Type, std::span<const std::span<const std::byte>> Messages,
              std::span<TSHADigest> Digests);

// ---- Streaming: messages that arrive in pieces -------------------------------

// Lanes() lanes, each holding at most one message in progress. A lane goes
//   Free --Open--> Hungry
//   Hungry --Update--> Busy, or Hungry again while it holds less than a
//                      whole block (the bytes are copied: nothing borrowed)
//   Busy --Run--> Hungry, once its bytes are compressed
//   Hungry --Finish--> Busy --Run--> Done --Collect--> Free
// and Abandon frees a lane in any state. Update borrows the caller's bytes:
// they must stay as they are until the lane is Hungry (or Free) again.
//
//   while (work left) {
//     for each lane: Free -> Open and Update the next message, Hungry ->
//       Update its next piece or Finish it, Done -> Collect its digest;
//     hasher.Run();
//   }
//
// Run compresses while enough lanes have whole blocks for lanes to pay off
// (MinBusy()) and returns once a lane needs the caller. With fewer busy
// lanes it returns at once, to let the caller feed the hungry ones, only if
// feeding them could make enough busy and the previous Run did not already
// wait with nothing fed since; otherwise it finishes the busy lanes' blocks
// one message at a time. So Run always makes progress when waiting cannot
// gain, and a loop of Run alone drains every lane that needs nothing more:
// `while (h.State(1) != Done) h.Run();` after Finish(1) ends. Every call on a
// lane in the wrong state raises Exception. One hasher must not be used by
// two threads at once.
class TLaneHasher {
 public:
  enum class TLaneState : std::uint8_t { Free, Hungry, Busy, Done };

  // Raises Exception when TSHA_LANES or TSHA_BACKEND name nothing this CPU
  // runs.
  explicit TLaneHasher(THashType Type = htSHA1);
  TLaneHasher(const TLaneHasher&) = delete;
  TLaneHasher& operator=(const TLaneHasher&) = delete;

  std::size_t Lanes() const { return FLanes; }
  // Lanes run while at least this many have whole blocks (from the timings,
  // see ActiveLanes()); above Lanes() (ActiveLanes() is "off"), lanes never
  // run and this hasher hashes one message at a time.
  std::size_t MinBusy() const { return FMinBusy; }
  TLaneState State(std::size_t Lane) const {
    if (Lane >= FLanes) NoSuchLane(Lane);
    return FLane[Lane].State;
  }

  void Open(std::size_t Lane);
  void Update(std::size_t Lane, std::span<const std::byte> Data);
  void Finish(std::size_t Lane);
  void Abandon(std::size_t Lane);
  void Run();
  TSHADigest Collect(std::size_t Lane);

 private:
  static constexpr std::size_t kCapacity = 16;

  // A lane's bytes: the next whole blocks are in FWork, the rest here.
  struct TLane {
    std::uint8_t Stage[128];     // a partial block, or the padded end
    std::size_t Staged = 0;      // bytes in Stage
    const std::uint8_t* Next{};  // borrowed bytes not yet in whole blocks
    std::size_t Left = 0;        // how many
    std::uint64_t Bytes = 0;     // the message's length so far
    TLaneState State = TLaneState::Free;
    bool Finishing = false;
    bool InStage = false;  // the lane's whole blocks are Stage's
  };

  [[noreturn]] void NoSuchLane(std::size_t Lane) const;
  TLane& Expect(std::size_t Lane, TLaneState Wanted, const char* Call);
  void Reset(std::size_t Lane);
  void Settle(std::size_t Lane);

  alignas(32) std::uint32_t FState[5 * kCapacity] = {};
  detail::LaneBlocks FWork[kCapacity];
  TLane FLane[kCapacity];
  const detail::LanePath* FPath;
  const detail::Backend* FSingle;
  std::size_t FLanes;
  std::size_t FMinBusy;
  THashType FType;
  bool FWaited = false;  // the last Run returned to let hungry lanes be fed
};

// The lane path in use for SHA-1: "avx512", "avx2", "shani4", "shani3", "shani2",
// "avx2+shani4", "avx2+shani2", "sse", "shae2" or "off" (lanes never run).
// Chosen once per process by timing, at first use, each lane path this CPU
// runs against the single-stream path on a few blocks (well under a
// millisecond); the one that compresses the most blocks a nanosecond wins
// if it beats the single stream. TSHA_LANES=NAME forces one, and
// TSHA_BACKEND (forcing a single-stream path) turns lanes off unless
// TSHA_LANES is set too. Raises Exception for a TSHA_LANES this CPU cannot
// run.
const char* ActiveLanes();

// Raises the Exception ActiveLanes() would for a bad TSHA_LANES, without
// timing anything: for a caller that must fail early but may never need lanes.
void ValidateLaneSetting();

// The choice and the figures behind it, in words, as `tsha --version`
// prints them: "shani4 from 2 busy of 4 (measured in 180 us; SHA-1 ns a
// block: single 38.6, ...)". The figures differ from process to process.
std::string LaneChoiceText();

}  // namespace tsha
