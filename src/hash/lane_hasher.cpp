// The streaming lane hasher.
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "compress.h"
#include "constants.h"
#include "lanes.h"
#include "tsha/hash_many.h"

namespace tsha {
namespace {

using State = TLaneHasher::TLaneState;

using detail::kInitialState;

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
    : FPath(&detail::ActiveLanePath()),
      FSingle(&detail::ActivePath()),
      FLanes(FPath->Lanes),
      FMinBusy(detail::MinBusyLanes(*FPath, *FSingle)),
      FType(Type) {
  static_assert(kCapacity >= detail::kMaxLanes);
}

void TLaneHasher::NoSuchLane(std::size_t Lane) const {
  throw Exception("TLaneHasher: no lane " + std::to_string(Lane) + " (it has " +
                  std::to_string(FLanes) + ")");
}

// Every field but Stage, whose bytes count only up to Staged.
void TLaneHasher::Reset(TLane& L) {
  L.Staged = 0;
  L.Next = nullptr;
  L.Left = 0;
  L.Src = nullptr;
  L.Blocks = 0;
  L.Bytes = 0;
  L.State = State::Free;
  L.Finishing = false;
}

TLaneHasher::TLane& TLaneHasher::Expect(std::size_t Lane, TLaneState Wanted, const char* Call) {
  const TLaneState now = State(Lane);
  if (now != Wanted) [[unlikely]]
    WrongState(Lane, now, Wanted, Call);
  return FLane[Lane];
}

void TLaneHasher::Open(std::size_t Lane) {
  TLane& l = Expect(Lane, State::Free, "Open");
  Reset(l);
  l.State = State::Hungry;
  for (int k = 0; k < 5; ++k) FState[k * FLanes + Lane] = kInitialState[k];
}

void TLaneHasher::Update(std::size_t Lane, std::span<const std::byte> Data) {
  TLane& l = Expect(Lane, State::Hungry, "Update");
  l.Next = reinterpret_cast<const std::uint8_t*>(Data.data());
  l.Left = Data.size();
  l.Bytes += Data.size();
  Settle(l);
}

void TLaneHasher::Finish(std::size_t Lane) {
  TLane& l = Expect(Lane, State::Hungry, "Finish");
  // Settle left fewer than 64 bytes staged; the padding ends one or two blocks.
  l.Stage[l.Staged++] = 0x80;
  const std::size_t end = l.Staged <= 56 ? 64 : 128;
  std::memset(l.Stage + l.Staged, 0, end - 8 - l.Staged);
  const std::uint64_t bits = l.Bytes * 8;
  for (int k = 0; k < 8; ++k)
    l.Stage[end - 8 + k] = static_cast<std::uint8_t>(bits >> (56 - 8 * k));
  l.Staged = end;
  l.Finishing = true;
  Settle(l);
}

void TLaneHasher::Abandon(std::size_t Lane) {
  State(Lane);
  Reset(FLane[Lane]);
}

TSHADigest TLaneHasher::Collect(std::size_t Lane) {
  TLane& l = Expect(Lane, State::Done, "Collect");
  const TSHADigest d = detail::LaneDigest(FState + Lane, FLanes);
  for (int k = 0; k < 5; ++k) FState[k * FLanes + Lane] = 0;
  Reset(l);
  return d;
}

// Points the lane at its next whole blocks, topping up or refilling Stage
// from the borrowed bytes as needed; without a whole block it is hungry (or
// done, once its padding has gone).
void TLaneHasher::Settle(TLane& L) {
  if (L.Staged > 0 && L.Staged < 64 && L.Left > 0) {
    const std::size_t take = std::min(64 - L.Staged, L.Left);
    std::memcpy(L.Stage + L.Staged, L.Next, take);
    L.Staged += take;
    L.Next += take;
    L.Left -= take;
  }
  L.State = State::Busy;
  if (L.Staged >= 64) {
    L.Src = L.Stage;
    L.Blocks = L.Staged / 64;
    return;
  }
  if (L.Left >= 64) {
    L.Src = L.Next;
    L.Blocks = L.Left / 64;
    return;
  }
  if (L.Left > 0) {  // Stage is empty here
    std::memcpy(L.Stage, L.Next, L.Left);
    L.Staged = L.Left;
  }
  L.Next = nullptr;
  L.Left = 0;
  L.Src = nullptr;
  L.Blocks = 0;
  L.State = L.Finishing ? State::Done : State::Hungry;
}

void TLaneHasher::Advance(TLane& L, std::size_t Blocks) {
  if (L.Src == L.Stage) {
    L.Staged -= Blocks * 64;
    std::memmove(L.Stage, L.Stage + Blocks * 64, L.Staged);
  } else {
    L.Next += Blocks * 64;
    L.Left -= Blocks * 64;
  }
  Settle(L);
}

void TLaneHasher::RunSingle(std::size_t Lane) {
  TLane& l = FLane[Lane];
  const detail::CompressFn compress = FType == htSHA1 ? FSingle->Sha1 : FSingle->Sha0;
  std::uint32_t state[5];
  for (int k = 0; k < 5; ++k) state[k] = FState[k * FLanes + Lane];
  std::uint32_t schedule[16];
  while (l.Blocks > 0) {
    compress(state, schedule, l.Src, l.Blocks);
    Advance(l, l.Blocks);
  }
  for (int k = 0; k < 5; ++k) FState[k * FLanes + Lane] = state[k];
}

void TLaneHasher::Run() {
  const detail::LaneCompressFn compress = FType == htSHA1 ? FPath->Sha1 : FPath->Sha0;
  for (;;) {
    std::size_t ready[kCapacity];
    std::size_t n = 0;
    bool hungry = false;
    for (std::size_t i = 0; i < FLanes; ++i) {
      if (FLane[i].Blocks > 0) ready[n++] = i;
      hungry = hungry || FLane[i].State == State::Hungry;
    }
    if (n == 0) return;
    if (n < FMinBusy) {
      if (hungry) return;  // more lanes may fill once fed
      for (std::size_t i = 0; i < n; ++i) RunSingle(ready[i]);
      return;
    }
    std::size_t blocks = FLane[ready[0]].Blocks;
    for (std::size_t i = 1; i < n; ++i) blocks = std::min(blocks, FLane[ready[i]].Blocks);
    // Idle lanes read the first busy lane's blocks; their own state is kept
    // aside and put back.
    const std::uint8_t* src[kCapacity];
    std::uint32_t kept[5 * kCapacity];
    for (std::size_t i = 0; i < FLanes; ++i) {
      src[i] = FLane[i].Blocks > 0 ? FLane[i].Src : FLane[ready[0]].Src;
      for (int k = 0; k < 5; ++k) kept[k * FLanes + i] = FState[k * FLanes + i];
    }
    compress(FState, src, blocks);
    bool changed = false;
    for (std::size_t i = 0; i < FLanes; ++i) {
      TLane& l = FLane[i];
      if (l.Blocks == 0) {
        for (int k = 0; k < 5; ++k) FState[k * FLanes + i] = kept[k * FLanes + i];
        continue;
      }
      Advance(l, blocks);
      changed = changed || l.Blocks == 0;
    }
    if (changed) return;
  }
}

const char* ActiveLanes() {
  return detail::ActiveLanePath().Name;
}

}  // namespace tsha
