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

#include "tsha/sha.h"

namespace tsha {

namespace detail {
struct LanePath;
struct Backend;
}  // namespace detail

// ---- One call for a whole set -----------------------------------------------

// Hashes each of Messages on its own into Digests[i]: any number of messages,
// of any lengths. Raises Exception, writing nothing, when Digests is shorter
// than Messages.
void HashMany(THashType Type, std::span<const std::span<const std::byte>> Messages,
              std::span<TSHADigest> Digests);

// ---- Streaming: messages that arrive in pieces -------------------------------

// Lanes() lanes, each holding at most one message in progress. A lane goes
//   Free --Open--> Hungry --Update--> Busy --(Run)--> Hungry ...
//   Hungry --Finish--> Busy --(Run)--> Done --Collect--> Free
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
// and returns once a lane needs the caller. With fewer busy lanes it waits
// for the hungry ones, or, when none is hungry, finishes the busy ones one
// message at a time. Every call on a lane in the wrong state raises
// Exception. One hasher must not be used by two threads at once.
class TLaneHasher {
 public:
  enum class TLaneState : std::uint8_t { Free, Hungry, Busy, Done };

  // Raises Exception when TSHA_LANES or TSHA_BACKEND name nothing this CPU
  // runs.
  explicit TLaneHasher(THashType Type = htSHA1);
  TLaneHasher(const TLaneHasher&) = delete;
  TLaneHasher& operator=(const TLaneHasher&) = delete;

  std::size_t Lanes() const { return FLanes; }
  // Lanes run while at least this many have whole blocks (see the README's
  // rule); above Lanes(), this hasher hashes one message at a time.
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

  struct TLane {
    std::uint8_t Stage[128];     // a partial block, or the padded end
    std::size_t Staged = 0;      // bytes in Stage
    const std::uint8_t* Next{};  // borrowed bytes not yet taken
    std::size_t Left = 0;        // how many
    const std::uint8_t* Src{};   // the next whole blocks, in Stage or borrowed
    std::size_t Blocks = 0;      // how many there are at Src
    std::uint64_t Bytes = 0;     // the message's length so far
    TLaneState State = TLaneState::Free;
    bool Finishing = false;
  };

  [[noreturn]] void NoSuchLane(std::size_t Lane) const;
  TLane& Expect(std::size_t Lane, TLaneState Wanted, const char* Call);
  static void Reset(TLane& L);
  void Settle(TLane& L);
  void Advance(TLane& L, std::size_t Blocks);
  void RunSingle(std::size_t Lane);

  alignas(32) std::uint32_t FState[5 * kCapacity] = {};
  TLane FLane[kCapacity];
  const detail::LanePath* FPath;
  const detail::Backend* FSingle;
  std::size_t FLanes;
  std::size_t FMinBusy;
  THashType FType;
};

// The lane path in use: "avx512", "avx2", "sse" or "off". Chosen once from
// the CPU; TSHA_LANES=avx512|avx2|sse|off forces one, and TSHA_BACKEND (forcing a
// single-stream path) turns lanes off unless TSHA_LANES is set too. Raises
// Exception for a TSHA_LANES this CPU cannot run.
const char* ActiveLanes();

}  // namespace tsha
