// TCollisionDetector: buffering and padding as TSHA does them; whole blocks
// are filtered ahead, compressed in runs through the active compression path,
// and the rare block that passes the filter is checked in scalar code.
#include "tsha/collision.h"

#include <cstring>

#include "../compress.h"
#include "../constants.h"
#include "detect.h"

namespace tsha {

TCollisionDetector::TCollisionDetector() {
  Init();
}

void TCollisionDetector::SetHashType(THashType Type) {
  if (Type != htSHA1)
    throw Exception("SHA-1 collision detection: there is none for SHA-0 (htSHA); only htSHA1");
}

void TCollisionDetector::Init() {
  std::memcpy(FState, detail::kInitialState, sizeof FState);
  std::memset(FSchedule, 0, sizeof FSchedule);
  std::memset(FBuffer, 0, sizeof FBuffer);
  FLength = 0;
  FFirstDetected = kNoBlock;
}

void TCollisionDetector::Blocks(const std::uint8_t* Data, std::size_t Count) {
  // Filtered a group at a time, so that the group is still in the cache when
  // it is compressed.
  constexpr std::size_t kGroup = 32;
  const detail::CompressFn compress = detail::ActivePath().Sha1;
  const detail::collision::FilterPath& filter = detail::collision::ActiveFilter();
  std::uint64_t block = FLength / 64;
  while (Count != 0) {
    const std::size_t n = Count < kGroup ? Count : kGroup;
    std::uint32_t masks[kGroup];
    filter.Masks(Data, n, masks);
    std::size_t run = 0;  // first block of the run not yet compressed
    for (std::size_t k = 0; k < n; ++k) {
      if (masks[k] == 0) continue;
      if (k > run) compress(FState, FSchedule, Data + 64 * run, k - run);
      std::uint32_t in[5];
      std::memcpy(in, FState, sizeof in);
      compress(FState, FSchedule, Data + 64 * k, 1);
      if (detail::collision::CheckBlock(in, FState, Data + 64 * k, masks[k], FReducedRound,
                                        FSafeHash) &&
          FFirstDetected == kNoBlock)
        FFirstDetected = block + k;
      run = k + 1;
    }
    if (n > run) compress(FState, FSchedule, Data + 64 * run, n - run);
    Data += 64 * n;
    Count -= n;
    block += n;
    FLength += 64 * n;
  }
}

void TCollisionDetector::Update(const void* Data, std::size_t Len) {
  if (Len == 0) return;
  const auto* data = static_cast<const std::uint8_t*>(Data);
  const std::size_t index = FLength % 64;
  if (index != 0) {
    const std::size_t part = 64 - index < Len ? 64 - index : Len;
    std::memcpy(FBuffer + index, data, part);
    data += part;
    Len -= part;
    if (index + part < 64) {
      FLength += part;
      return;
    }
    FLength -= index;  // Blocks counts the whole buffered block
    Blocks(FBuffer, 1);
  }
  if (const std::size_t whole = Len / 64; whole != 0) {
    Blocks(data, whole);
    data += 64 * whole;
    Len -= 64 * whole;
  }
  std::memcpy(FBuffer, data, Len);
  FLength += Len;
}

void TCollisionDetector::Update(std::span<const std::byte> Data) {
  Update(Data.data(), Data.size());
}

TSHADigest TCollisionDetector::Finish() {
  const std::size_t index = FLength % 64;
  const std::uint64_t bits = FLength * 8;
  std::uint8_t pad[128] = {};
  std::memcpy(pad, FBuffer, index);
  pad[index] = 0x80;
  const std::size_t blocks = index < 56 ? 1 : 2;
  for (int k = 0; k < 8; ++k) pad[64 * blocks - 1 - k] = static_cast<std::uint8_t>(bits >> (8 * k));
  FLength -= index;
  Blocks(pad, blocks);
  TSHADigest digest;
  for (int k = 0; k < 20; ++k)
    digest[k] = static_cast<std::uint8_t>(FState[k / 4] >> ((3 - k % 4) * 8));
  std::memcpy(FState, detail::kInitialState, sizeof FState);
  std::memset(FBuffer, 0, sizeof FBuffer);
  FLength = 0;
  return digest;
}

}  // namespace tsha
