// TCollisionDetector: buffering and padding as TSHA does them; whole blocks
// are filtered ahead, compressed in runs through the active compression path,
// and the rare block that passes the filter is checked in scalar code.
#include "tsha/collision.h"

#include <cstring>
#include <string>
#include <utility>

#include "../compress.h"
#include "../constants.h"
#include "detect.h"

namespace tsha {

// Hashes a byte stream with SHA-1 and checks each block whose filter mask is nonzero for a
// collision attack. Updates gather bytes in FBuffer until a 64-byte block is whole, then pass
// whole blocks to Blocks, or to FilteredBlocks when the caller already has their masks. Both save
// the chaining value before compressing a block that needs the check, because CheckBlock compares
// against it. FLength is the byte count, the buffer position (modulo 64) and the source of block
// numbers, so it must be a multiple of 64 when either starts.
TCollisionDetector::TCollisionDetector() {
  Init();
}

void TCollisionDetector::SetHashType(THashType Type) {
  if (Type != htSHA1)
    throw Exception("SHA-1 collision detection: there is none for SHA-0 (htSHA); only htSHA1");
}

// Besides starting a new message this forgets an earlier detection, which Finish does not.
void TCollisionDetector::Init() {
  std::memcpy(FState, detail::kInitialState, sizeof FState);
  std::memset(FSchedule, 0, sizeof FSchedule);
  std::memset(FBuffer, 0, sizeof FBuffer);
  FLength = 0;
  FFirstDetected = kNoBlock;
}

void TCollisionDetector::Blocks(const std::uint8_t* Data, std::size_t Count) {
  namespace dc = detail::collision;
  const detail::CompressFn compress = detail::ActivePath().Sha1;
  const dc::FilterPath& filter = dc::ActiveFilter();
  const std::size_t width = filter.Width;
  const int stages = static_cast<int>(width);
  dc::FilterGroup groups[2];
  dc::FilterGroup* current = &groups[0];
  dc::FilterGroup* next = &groups[1];
  std::size_t n = Count < width ? Count : width;
  // The first group has no earlier rounds to run beside, so its stages all run up front.
  for (int s = 0; s < stages; ++s) filter.Stage(Data, n, s, current);
  std::uint64_t block = FLength / 64;
  while (Count != 0) {
    // The blocks of this group one at a time, each followed by a stage of
    // the next group's filter: the two are independent, so the CPU runs the
    // filter's vector work while the rounds wait on their latency.
    const std::uint8_t* ahead = Data + 64 * n;
    const std::size_t left = Count - n;
    // With Count 10 and width 8, the first group has n = 8 and nextN = 2, the second n = 2 and
    // nextN = 0.
    const std::size_t nextN = left < width ? left : width;
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint8_t* p = Data + 64 * k;
      if (current->Masks[k] == 0) {
        compress(FState, FSchedule, p, 1);
      } else {
        std::uint32_t in[5];
        // compress overwrites FState, and the check needs the value from before the block.
        std::memcpy(in, FState, sizeof in);
        compress(FState, FSchedule, p, 1);
        // CheckBlock stands first in the condition because with FSafeHash it also changes FState,
        // which must happen on later hits too, not just the first.
        if (dc::CheckBlock(in, FState, p, current->Masks[k], FReducedRound, FSafeHash) &&
            FFirstDetected == kNoBlock)
          FFirstDetected = block + k;
      }
      // A next group exists only if this one is full, so k runs through every stage and the masks
      // are complete before the swap.
      if (nextN != 0) filter.Stage(ahead, nextN, static_cast<int>(k), next);
    }
    // Only a last group can be short, and nothing follows it.
    Data = ahead;
    Count = left;
    block += n;
    FLength += 64 * n;
    n = nextN;
    std::swap(current, next);
  }
}

// Masks holds one entry per block. With masks 0, 0, 5, 0, blocks 0 and 1 are compressed in one
// call, block 2 alone with its check, and block 3 after the loop.
void TCollisionDetector::FilteredBlocks(const std::uint8_t* Data, std::size_t Count,
                                        const std::uint32_t* Masks) {
  // The filter has run: runs of clean blocks go through the path in one call.
  const detail::CompressFn compress = detail::ActivePath().Sha1;
  const std::uint64_t block = FLength / 64;
  std::size_t run = 0;
  for (std::size_t k = 0; k < Count; ++k) {
    if (Masks[k] == 0) continue;
    // The pending run must be compressed before FState is saved, or the check would start from the
    // wrong chaining value.
    if (k > run) compress(FState, FSchedule, Data + 64 * run, k - run);
    std::uint32_t in[5];
    std::memcpy(in, FState, sizeof in);
    compress(FState, FSchedule, Data + 64 * k, 1);
    if (detail::collision::CheckBlock(in, FState, Data + 64 * k, Masks[k], FReducedRound,
                                      FSafeHash) &&
        FFirstDetected == kNoBlock)
      FFirstDetected = block + k;
    run = k + 1;
  }
  if (Count > run) compress(FState, FSchedule, Data + 64 * run, Count - run);
  FLength += 64 * Count;
}

void TCollisionDetector::Absorb(const std::uint8_t* data, std::size_t Len,
                                const std::uint32_t* Masks) {
  if (Len == 0) return;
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
    // FLength already counts the buffered bytes, and Blocks adds 64. From 70, index is 6: FLength
    // drops to 64 and ends at 128.
    FLength -= index;  // the block counts whole
    Blocks(FBuffer, 1);
  }
  if (const std::size_t whole = Len / 64; whole != 0) {
    // Masks cover only whole blocks lying in data itself; the block completed in FBuffer above is
    // filtered by Blocks.
    if (Masks != nullptr)
      FilteredBlocks(data, whole, Masks);
    else
      Blocks(data, whole);
    data += 64 * whole;
    Len -= 64 * whole;
  }
  std::memcpy(FBuffer, data, Len);
  FLength += Len;
}

void TCollisionDetector::Update(const void* Data, std::size_t Len) {
  Absorb(static_cast<const std::uint8_t*>(Data), Len, nullptr);
}

// Counts the blocks Absorb will find whole in the data after filling up the buffer. Offset 70 and
// Len 200 give lead 58 and (200 - 58) / 64 = 2.
std::size_t TCollisionDetector::BlocksIn(std::size_t Len, std::uint64_t Offset) {
  const std::size_t lead = static_cast<std::size_t>((64 - Offset % 64) % 64);
  return Len > lead ? (Len - lead) / 64 : 0;
}

void TCollisionDetector::FilterAhead(const void* Data, std::size_t Len, std::uint64_t Offset,
                                     std::uint32_t* Masks) {
  const std::size_t lead = static_cast<std::size_t>((64 - Offset % 64) % 64);
  if (const std::size_t n = BlocksIn(Len, Offset); n != 0)
    detail::collision::FilterMasks(detail::collision::ActiveFilter(),
                                   static_cast<const std::uint8_t*>(Data) + lead, n, Masks);
}

void TCollisionDetector::Update(const void* Data, std::size_t Len, std::uint64_t Offset,
                                const std::uint32_t* Masks) {
  // Masks belong to block boundaries that depend on the offset; at another offset they would be
  // applied to the wrong blocks.
  if (Offset != FLength)
    throw Exception("TCollisionDetector: masks filtered for offset " + std::to_string(Offset) +
                    ", but " + std::to_string(FLength) + " bytes are absorbed");
  Absorb(static_cast<const std::uint8_t*>(Data), Len, Masks);
}

void TCollisionDetector::Update(std::span<const std::byte> Data) {
  Update(Data.data(), Data.size());
}

TSHADigest TCollisionDetector::Finish() {
  const std::size_t index = FLength % 64;
  // Taken first, since the padding below changes FLength.
  const std::uint64_t bits = FLength * 8;
  std::uint8_t pad[128] = {};
  std::memcpy(pad, FBuffer, index);
  pad[index] = 0x80;
  // The 0x80 byte and the 8 length bytes need 9 bytes: index 55 just fills one block, 56 needs a
  // second.
  const std::size_t blocks = index < 56 ? 1 : 2;
  for (int k = 0; k < 8; ++k) pad[64 * blocks - 1 - k] = static_cast<std::uint8_t>(bits >> (8 * k));
  // Back to a block boundary, so that a hit in the padded blocks gets the right block number.
  FLength -= index;
  Blocks(pad, blocks);
  TSHADigest digest;
  for (int k = 0; k < 20; ++k)
    digest[k] = static_cast<std::uint8_t>(FState[k / 4] >> ((3 - k % 4) * 8));
  // FFirstDetected is left alone, so a hit can still be read after the reset.
  std::memcpy(FState, detail::kInitialState, sizeof FState);
  std::memset(FBuffer, 0, sizeof FBuffer);
  FLength = 0;
  return digest;
}

}  // namespace tsha
