// The streaming lane hasher.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compress.h"
#include "constants.h"
#include "lane_scheduler.h"
#include "lanes.h"
#include "tsha/hash_many.h"

namespace tsha {
namespace {

using State = TLaneHasher::TLaneState;

const char* StateName(State S) {
  switch (S) {
    case State::Free:
      return "free";
    case State::Hungry:
      return "hungry";
    case State::Busy:
      return "busy";
    case State::Done:
      return "done";
  }
  return "?";
}

[[noreturn, gnu::cold]] void WrongState(std::size_t Lane, State Now, State Wanted,
                                        const char* Call) {
  throw Exception(std::string("TLaneHasher::") + Call + ": lane " + std::to_string(Lane) + " is " +
                  StateName(Now) + ", not " + StateName(Wanted));
}

}  // namespace

TLaneHasher::TLaneHasher(THashType Type)
    : FPath(detail::ActiveLaneChoice(Type == htSHA1).Path),
      FSingle(&detail::ActivePath()),
      FLanes(FPath->Lanes),
      FMinBusy(detail::ActiveLaneChoice(Type == htSHA1).MinBusy),
      FType(Type) {
  static_assert(kCapacity >= detail::kMaxLanes);
}

void TLaneHasher::NoSuchLane(std::size_t Lane) const {
  throw Exception("TLaneHasher: no lane " + std::to_string(Lane) + " (it has " +
                  std::to_string(FLanes) + ")");
}

// Every field but Stage, whose bytes count only up to Staged.
void TLaneHasher::Reset(std::size_t Lane) {
  TLane& l = FLane[Lane];
  l.Staged = 0;
  l.Next = nullptr;
  l.Left = 0;
  l.Bytes = 0;
  l.State = State::Free;
  l.Finishing = false;
  l.InStage = false;
  FWork[Lane] = {};
}

[[gnu::always_inline]] inline TLaneHasher::TLane& TLaneHasher::Expect(std::size_t Lane,
                                                                      TLaneState Wanted,
                                                                      const char* Call) {
  const TLaneState now = State(Lane);
  if (now != Wanted) [[unlikely]]
    WrongState(Lane, now, Wanted, Call);
  return FLane[Lane];
}

void TLaneHasher::Open(std::size_t Lane) {
  Expect(Lane, State::Free, "Open");
  FLane[Lane].State = State::Hungry;  // a free lane is already reset
  detail::LaneScheduler(FState, FWork, FLanes).Start(Lane);
  FWaited = false;
}

void TLaneHasher::Update(std::size_t Lane, std::span<const std::byte> Data) {
  TLane& l = Expect(Lane, State::Hungry, "Update");
  l.Next = reinterpret_cast<const std::uint8_t*>(Data.data());
  l.Left = Data.size();
  l.Bytes += Data.size();
  FWaited = false;
  Settle(Lane);
}

void TLaneHasher::Finish(std::size_t Lane) {
  TLane& l = Expect(Lane, State::Hungry, "Finish");
  // Settle left fewer than 64 bytes staged; the padding ends one or two
  // blocks. The clears have fixed sizes, so they are a few vector stores.
  const std::size_t staged = l.Staged;
  std::memset(l.Stage + staged, 0, 64);  // staged < 64: within Stage
  l.Stage[staged] = 0x80;
  const std::size_t end = staged < 56 ? 64 : 128;
  if (end == 128) std::memset(l.Stage + 64, 0, 64);
  std::uint64_t bits = l.Bytes * 8;
  if constexpr (std::endian::native == std::endian::little) bits = __builtin_bswap64(bits);
  std::memcpy(l.Stage + end - 8, &bits, 8);
  l.Finishing = true;
  FWaited = false;
  // Straight to the padded blocks: nothing is borrowed, nothing left over.
  l.Staged = end;
  l.InStage = true;
  l.State = State::Busy;
  FWork[Lane] = {l.Stage, end / 64};
}

void TLaneHasher::Abandon(std::size_t Lane) {
  State(Lane);
  Reset(Lane);
}

TSHADigest TLaneHasher::Collect(std::size_t Lane) {
  Expect(Lane, State::Done, "Collect");
  const TSHADigest d = detail::LaneScheduler(FState, FWork, FLanes).Digest(Lane);
  Reset(Lane);
  return d;
}

// Called when the lane's whole blocks are used up: gives it the next ones,
// from Stage (always 64 or 128 bytes, taken whole) or the borrowed bytes,
// and stages what is left of those once it is less than a block; without a
// whole block the lane is hungry, or done once its padding has gone.
void TLaneHasher::Settle(std::size_t Lane) {
  TLane& l = FLane[Lane];
  detail::LaneBlocks& w = FWork[Lane];
  if (l.InStage) {  // its blocks are compressed
    l.Staged = 0;
    l.InStage = false;
  }
  if (l.Left == 0) {  // nothing borrowed is left: what is staged stays
    w = {};
    l.Next = nullptr;
    l.State = l.Finishing ? State::Done : State::Hungry;
    return;
  }
  if (l.Staged > 0 && l.Left > 0) {  // top up a partial block
    const std::size_t take = std::min(64 - l.Staged, l.Left);
    std::memcpy(l.Stage + l.Staged, l.Next, take);
    l.Staged += take;
    l.Next += take;
    l.Left -= take;
  }
  l.State = State::Busy;
  if (l.Staged == 64 || l.Staged == 128) {
    w = {l.Stage, l.Staged / 64};
    l.InStage = true;
    return;
  }
  if (l.Left >= 64) {
    w = {l.Next, l.Left / 64};
    l.Next += 64 * w.Blocks;
    l.Left %= 64;
    return;
  }
  if (l.Left > 0) {  // Stage is empty here
    std::memcpy(l.Stage, l.Next, l.Left);
    l.Staged = l.Left;
  }
  l.Next = nullptr;
  l.Left = 0;
  w = {};
  l.State = l.Finishing ? State::Done : State::Hungry;
}

void TLaneHasher::Run() {
  detail::LaneScheduler lanes(FState, FWork, FLanes);
  for (;;) {
    std::size_t busy = 0;
    std::size_t hungry = 0;
    for (std::size_t i = 0; i < FLanes; ++i) {
      busy += FWork[i].Blocks > 0;
      hungry += FLane[i].State == State::Hungry;
    }
    if (busy == 0) return;
    if (busy < FMinBusy) {
      // Waiting pays only if feeding the hungry lanes could make enough
      // busy, and only once: a second Run with nothing fed means the caller
      // will not feed them now.
      if (busy + hungry >= FMinBusy && FMinBusy <= FLanes && !FWaited) {
        FWaited = true;
        return;
      }
      const detail::CompressFn one = FType == htSHA1 ? FSingle->Sha1 : FSingle->Sha0;
      for (std::size_t i = 0; i < FLanes; ++i)
        while (FWork[i].Blocks > 0) {
          lanes.RunSingle(i, one);
          Settle(i);
        }
      FWaited = false;
      return;
    }
    const std::uint32_t ranOut = lanes.Step(FType == htSHA1 ? FPath->Sha1 : FPath->Sha0);
    FWaited = false;
    bool changed = false;
    for (std::size_t i = 0; i < FLanes; ++i) {
      if (((ranOut >> i) & 1) == 0) continue;
      Settle(i);
      changed = changed || FLane[i].State != State::Busy;
    }
    if (changed) return;
  }
}

const char* ActiveLanes() {
  return detail::ActiveLaneChoice(true).Path->Name;
}

void ValidateLaneSetting() {
  (void)detail::NamedLanePath(std::getenv("TSHA_LANES"), std::getenv("TSHA_BACKEND"));
}

std::string LaneChoiceText() {
  return detail::DescribeLaneChoice();
}

}  // namespace tsha
