// HashMany: whole messages known up front, so each lane goes straight from
// its message's bytes to a padded tail built once, with none of the
// streaming hasher's bookkeeping per piece.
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

struct Lane {
  const std::uint8_t* Src;  // the next whole blocks: the message's, then the tail's
  std::size_t Blocks;       // how many there are at Src
  bool InTail;
  std::size_t Owner;  // the message's index
};

}  // namespace

void HashMany(THashType Type, std::span<const std::span<const std::byte>> Messages,
              std::span<TSHADigest> Digests) {
  if (Digests.size() < Messages.size())
    throw Exception("HashMany: " + std::to_string(Digests.size()) + " digests for " +
                    std::to_string(Messages.size()) + " messages");
  const detail::LanePath& path = detail::ActiveLanePath();
  const detail::Backend& single = detail::ActivePath();
  const detail::CompressFn compressOne = Type == htSHA1 ? single.Sha1 : single.Sha0;
  const std::size_t lanes = path.Lanes;
  const std::size_t minBusy = detail::MinBusyLanes(path, single);
  std::size_t next = 0;
  if (minBusy <= lanes && Messages.size() >= minBusy) {
    const detail::LaneCompressFn compress = Type == htSHA1 ? path.Sha1 : path.Sha0;
    alignas(32) std::uint32_t state[5 * detail::kMaxLanes];
    Lane lane[detail::kMaxLanes];
    const std::uint8_t* src[detail::kMaxLanes];
    Tail tail[detail::kMaxLanes];
    auto start = [&](std::size_t l) {
      const std::span<const std::byte> m = Messages[next];
      lane[l] = {reinterpret_cast<const std::uint8_t*>(m.data()), m.size() / 64, false, next};
      tail[l].Set(m);
      if (lane[l].Blocks == 0) lane[l] = {tail[l].Bytes, tail[l].Blocks, true, next};
      for (int k = 0; k < 5; ++k) state[k * lanes + l] = kInitialState[k];
      ++next;
    };
    std::size_t busy = 0;
    for (; busy < lanes && next < Messages.size(); ++busy) start(busy);
    // Every lane is busy until the messages run out; then the busy ones
    // gather at the front, so that lanes at or past busy are idle.
    while (busy >= minBusy) {
      std::size_t blocks = lane[0].Blocks;
      for (std::size_t l = 1; l < busy; ++l) blocks = std::min(blocks, lane[l].Blocks);
      // Idle lanes read lane 0's blocks; what they compute is never used.
      for (std::size_t l = 0; l < lanes; ++l) src[l] = lane[l < busy ? l : 0].Src;
      compress(state, src, blocks);
      for (std::size_t l = 0; l < busy;) {
        Lane& ln = lane[l];
        ln.Src += 64 * blocks;
        ln.Blocks -= blocks;
        if (ln.Blocks > 0) {
          ++l;
        } else if (!ln.InTail) {
          ln = {tail[l].Bytes, tail[l].Blocks, true, ln.Owner};
          ++l;
        } else {
          Digests[ln.Owner] = detail::LaneDigest(state + l, lanes);
          if (next < Messages.size()) {
            start(l);
            ++l;
            continue;
          }
          // Move the last busy lane here, with its state and its tail.
          --busy;
          if (l == busy) continue;
          lane[l] = lane[busy];
          for (int k = 0; k < 5; ++k) state[k * lanes + l] = state[k * lanes + busy];
          tail[l] = tail[busy];
          if (lane[l].InTail) lane[l].Src = tail[l].Bytes + (lane[l].Src - tail[busy].Bytes);
        }
      }
    }
    // Too few left for lanes to pay: one after another.
    for (std::size_t l = 0; l < busy; ++l) {
      std::uint32_t one[5];
      for (int k = 0; k < 5; ++k) one[k] = state[k * lanes + l];
      FinishSingle(compressOne, one, lane[l].Src, lane[l].Blocks,
                   lane[l].InTail ? nullptr : &tail[l]);
      Digests[lane[l].Owner] = detail::LaneDigest(one, 1);
    }
  }
  for (; next < Messages.size(); ++next) Digests[next] = HashSingle(compressOne, Messages[next]);
}

}  // namespace tsha
