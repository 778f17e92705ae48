// tsha: SHA-1 that knows when it is attacked. TCollisionDetector hashes like
// TSHA and checks every 64-byte block it compresses (padding included) for
// the marks of the known collision attacks on SHA-1: identical-prefix and
// chosen-prefix pairs such as the 2017 "shattered" PDFs (counter-
// cryptanalysis with unavoidable bit conditions).
//
//   tsha::TCollisionDetector d;
//   d.Init();
//   d.Update(bytes);                    // any pieces, in order
//   tsha::TSHADigest h = d.Finish();
//   if (d.Detected()) ... d.FirstDetectedBlock() ...
//
// A message with no detected block gets its true SHA-1 on every compression
// path. One instance must not be used by two threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "tsha/sha.h"

namespace tsha {

class TCollisionDetector {
 public:
  // FirstDetectedBlock() while nothing is detected.
  static constexpr std::uint64_t kNoBlock = ~std::uint64_t{0};

  // Ready for a message: Init is implied.
  TCollisionDetector();

  // -- Options; they hold from the next block compressed on --

  // On (the default): a detected block is compressed twice more, chained on
  // its own output, so the two messages of an attack no longer share a
  // digest; a message with no detected block keeps its true SHA-1. Off:
  // Finish gives the true SHA-1 always, and only Detected() tells.
  void SetSafeHash(bool On) { FSafeHash = On; }
  bool SafeHash() const { return FSafeHash; }
  // Off (the default): report blocks that complete a full collision. On:
  // also report a block whose partner, from the same chaining value, reaches
  // the same inner state (a collision of step-reduced SHA-1); this catches
  // the first, near-collision block of a two-block attack.
  void SetReducedRound(bool On) { FReducedRound = On; }
  bool ReducedRound() const { return FReducedRound; }
  // The tables are SHA-1's: htSHA1 is accepted, any other type raises
  // Exception and changes nothing.
  void SetHashType(THashType Type);

  // -- One message: Init, any number of Updates, Finish --

  // Starts a message and clears the detection; the options are kept.
  void Init();
  void Update(std::span<const std::byte> Data);
  // The caller must supply Len bytes; Data may be null when Len is 0.
  void Update(const void* Data, std::size_t Len);
  // Pads, compresses the last blocks and returns the digest. Detected() and
  // FirstDetectedBlock() then describe the whole message until the next Init;
  // the next message needs Init.
  TSHADigest Finish();

  // -- Filtering on another thread --
  //
  // The filter reads only the message's bytes, never the hash state, so
  // another thread may run it ahead of Update: FilterAhead writes one word
  // for each whole block of Data[0..Len-1] when those bytes start at message
  // offset Offset (BlocksIn(Len, Offset) words), and Update(Data, Len,
  // Offset, Masks) then absorbs them exactly as Update(Data, Len) would,
  // without filtering them again. It raises Exception, changing nothing,
  // unless Offset is the number of bytes absorbed so far.
  static std::size_t BlocksIn(std::size_t Len, std::uint64_t Offset);
  static void FilterAhead(const void* Data, std::size_t Len, std::uint64_t Offset,
                          std::uint32_t* Masks);
  void Update(const void* Data, std::size_t Len, std::uint64_t Offset, const std::uint32_t* Masks);

  // -- What was found in the message so far --

  bool Detected() const { return FFirstDetected != kNoBlock; }
  // 0-based index of the first flagged block (byte offset / 64), or kNoBlock.
  std::uint64_t FirstDetectedBlock() const { return FFirstDetected; }

 private:
  void Blocks(const std::uint8_t* Data, std::size_t Count);
  void FilteredBlocks(const std::uint8_t* Data, std::size_t Count, const std::uint32_t* Masks);
  // Data[0..Len-1] (whole blocks through Blocks, or through FilteredBlocks
  // when Masks is given).
  void Absorb(const std::uint8_t* Data, std::size_t Len, const std::uint32_t* Masks);

  std::uint32_t FState[5];
  std::uint32_t FSchedule[16];  // scratch for the compression paths
  std::uint64_t FLength = 0;    // bytes absorbed
  std::uint64_t FFirstDetected = kNoBlock;
  std::uint8_t FBuffer[64];
  bool FSafeHash = true;
  bool FReducedRound = false;
};

}  // namespace tsha
