// HashMany: whole messages known up front, so each lane goes straight from
// its message's bytes to a padded tail built once, with none of the
// streaming hasher's bookkeeping per piece.
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "compress.h"
#include "constants.h"
#include "lane_scheduler.h"
#include "lanes.h"
#include "tsha/hash_many.h"

namespace tsha {
namespace {

using detail::kInitialState;

// The bytes after a message's last whole block, its padding and its length:
// one block, or two when fewer than 9 bytes are left for the padding.
struct Tail {
  std::uint8_t Bytes[128];
  std::size_t Blocks;

  // Sizes known at compile time wherever they can be, so that the stores
  // are a few vector moves rather than a call or a string instruction.
  void Set(std::span<const std::byte> Message) {
    const std::size_t rest = Message.size() % 64;
    Blocks = rest < 56 ? 1 : 2;
    std::memset(Bytes, 0, 64);
    if (Blocks == 2) std::memset(Bytes + 64, 0, 64);
    if (rest > 0) std::memcpy(Bytes, Message.data() + (Message.size() - rest), rest);
    Bytes[rest] = 0x80;
    std::uint64_t bits = static_cast<std::uint64_t>(Message.size()) * 8;
    if constexpr (std::endian::native == std::endian::little) bits = __builtin_bswap64(bits);
    std::memcpy(Bytes + 64 * Blocks - 8, &bits, 8);
  }
};

// The rest of a message from Src on (Blocks whole blocks there, then Tail if
// it is not yet taken), one block after another.
void FinishSingle(detail::CompressFn Compress, std::uint32_t* State, const std::uint8_t* Src,
                  std::size_t Blocks, const Tail* Tail) {
  std::uint32_t schedule[16];
  if (Blocks > 0) Compress(State, schedule, Src, Blocks);
  if (Tail != nullptr) Compress(State, schedule, Tail->Bytes, Tail->Blocks);
}

TSHADigest HashSingle(detail::CompressFn Compress, std::span<const std::byte> Message) {
  std::uint32_t state[5];
  std::memcpy(state, kInitialState, sizeof state);
  Tail tail;
  tail.Set(Message);
  FinishSingle(Compress, state, reinterpret_cast<const std::uint8_t*>(Message.data()),
               Message.size() / 64, &tail);
  return detail::LaneDigest(state, 1);
}

}  // namespace

void HashMany(THashType Type, std::span<const std::span<const std::byte>> Messages,
              std::span<TSHADigest> Digests) {
  if (Digests.size() < Messages.size())
    throw Exception("HashMany: " + std::to_string(Digests.size()) + " digests for " +
                    std::to_string(Messages.size()) + " messages");
  const detail::LaneChoice& choice = detail::ActiveLaneChoice(Type == htSHA1);
  const detail::LanePath& path = *choice.Path;
  const detail::Backend& single = detail::ActivePath();
  const detail::CompressFn compressOne = Type == htSHA1 ? single.Sha1 : single.Sha0;
  const std::size_t lanes = path.Lanes;
  const std::size_t minBusy = choice.MinBusy;
  std::size_t next = 0;
  if (minBusy <= lanes && Messages.size() >= minBusy) {
    const detail::LaneCompressFn compress = Type == htSHA1 ? path.Sha1 : path.Sha0;
    alignas(32) std::uint32_t state[5 * detail::kMaxLanes] = {};
    detail::LaneBlocks work[detail::kMaxLanes];
    detail::LaneScheduler scheduler(state, work, lanes);
    Tail tail[detail::kMaxLanes];
    std::size_t owner[detail::kMaxLanes];
    bool inTail[detail::kMaxLanes];
    constexpr std::size_t kIdle = SIZE_MAX;
    auto start = [&](std::size_t l) {
      const std::span<const std::byte> m = Messages[next];
      tail[l].Set(m);
      scheduler.Start(l);
      work[l] = {reinterpret_cast<const std::uint8_t*>(m.data()), m.size() / 64};
      inTail[l] = work[l].Blocks == 0;
      if (inTail[l]) work[l] = {tail[l].Bytes, tail[l].Blocks};
      owner[l] = next++;
    };
    std::size_t busy = 0;
    for (std::size_t l = 0; l < lanes; ++l) {
      owner[l] = kIdle;
      if (next < Messages.size()) {
        start(l);
        ++busy;
      }
    }
    while (busy >= minBusy) {
      const std::uint32_t out = scheduler.Step(compress);
      for (std::size_t l = 0; l < lanes; ++l) {
        if (((out >> l) & 1) == 0) continue;
        if (!inTail[l]) {
          work[l] = {tail[l].Bytes, tail[l].Blocks};
          inTail[l] = true;
          continue;
        }
        Digests[owner[l]] = scheduler.Digest(l);
        owner[l] = kIdle;
        if (next < Messages.size())
          start(l);
        else
          --busy;
      }
    }
    // Too few left for lanes to pay: one after another.
    for (std::size_t l = 0; l < lanes; ++l) {
      if (owner[l] == kIdle) continue;
      scheduler.RunSingle(l, compressOne);
      if (!inTail[l]) {
        work[l] = {tail[l].Bytes, tail[l].Blocks};
        scheduler.RunSingle(l, compressOne);
      }
      Digests[owner[l]] = scheduler.Digest(l);
    }
  }
  for (; next < Messages.size(); ++next) Digests[next] = HashSingle(compressOne, Messages[next]);
}

}  // namespace tsha
