// Accumulation of input into 64-byte blocks, padding and digest output.
#include <cstring>
#include <string>

#include "compress.h"
#include "constants.h"
#include "steps.h"
#include "tsha/sha.h"

namespace tsha {
namespace {

detail::CompressFn CompressorFor(THashType Type) {
  const detail::Backend& path = detail::ActivePath();
  return Type == htSHA1 ? path.Sha1 : path.Sha0;
}

}  // namespace

void TSHA::Init() {
  std::memcpy(FState, detail::kInitialState, sizeof FState);
  FCountLo = 0;
  FCountHi = 0;
}

void TSHA::Burn() {
  Init();
}

void TSHA::Assign(const TSHA& Source) {
  if (&Source == this) return;
  FHashType = Source.FHashType;
  std::memcpy(FState, Source.FState, sizeof FState);
  FCountLo = Source.FCountLo;
  FCountHi = Source.FCountHi;
  std::memcpy(FBlock, Source.FBlock, sizeof FBlock);
  std::memcpy(FBuffer, Source.FBuffer, sizeof FBuffer);
  FDigest = Source.FDigest;
}

void TSHA::Update(const void* Data, std::uint32_t Len) {
  if (Len == 0) return;  // changes nothing, and Data may then be null
  const auto* data = static_cast<const std::uint8_t*>(Data);
  std::uint32_t index = (FCountLo >> 3) & 63;
  const std::uint32_t part = 64 - index;
  // The path is looked up before the count moves: when it cannot be had, the
  // exception leaves the state as it was.
  const detail::CompressFn compress = Len >= part ? CompressorFor(FHashType) : nullptr;
  const std::uint32_t bits = Len << 3;
  FCountLo += bits;
  if (bits > FCountLo) ++FCountHi;
  FCountHi += Len >> 29;

  std::uint32_t i = 0;
  if (compress != nullptr) {
    if (index != 0) {
      std::memcpy(FBuffer + index, data, part);
      compress(FState, FBlock, FBuffer, 1);
      i = part;
    }
    // Whole blocks go straight from the caller's memory, all in one call; the
    // last one is still left in FBuffer, as if it had been staged there.
    if (const std::uint32_t blocks = (Len - i) / 64; blocks != 0) {
      compress(FState, FBlock, data + i, blocks);
      i += blocks * 64;
      std::memcpy(FBuffer, data + i - 64, 64);
    }
    index = 0;
  }
  if (i < Len) std::memcpy(FBuffer + index, data + i, Len - i);
}

void TSHA::Update(std::span<const std::byte> Data) {
  // Pieces below 4 GiB and a multiple of the block size.
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  const std::byte* p = Data.data();
  std::size_t left = Data.size();
  while (left > kPiece) {
    Update(p, static_cast<std::uint32_t>(kPiece));
    p += kPiece;
    left -= kPiece;
  }
  Update(p, static_cast<std::uint32_t>(left));
}

void TSHA::NegativeLength(long long Len) {
  throw Exception("TSHA.Update: length " + std::to_string(Len) + " is negative");
}

void TSHA::UnaddressableLength(unsigned long long Len) {
  throw Exception("TSHA.Update: length " + std::to_string(Len) +
                  " is more than this process can address");
}

TSHADigest TSHA::Finish() {
  // The padding and the count go straight into FBuffer: the same blocks, and
  // the same state after them, as feeding them through Update.
  const std::uint32_t index = (FCountLo >> 3) & 63;
  const detail::CompressFn compress = CompressorFor(FHashType);
  FBuffer[index] = 0x80;
  if (index >= 56) {
    std::memset(FBuffer + index + 1, 0, 63 - index);
    compress(FState, FBlock, FBuffer, 1);
    std::memset(FBuffer, 0, 56);
  } else {
    std::memset(FBuffer + index + 1, 0, 55 - index);
  }
  for (int k = 0; k < 4; ++k) {
    FBuffer[56 + k] = static_cast<std::uint8_t>(FCountHi >> (24 - 8 * k));
    FBuffer[60 + k] = static_cast<std::uint8_t>(FCountLo >> (24 - 8 * k));
  }
  compress(FState, FBlock, FBuffer, 1);

  for (int k = 0; k < 20; ++k)
    FDigest[k] = static_cast<std::uint8_t>(FState[k / 4] >> ((3 - k % 4) * 8));

  std::memset(FState, 0, sizeof FState);
  FCountLo = 0;
  FCountHi = 0;
  std::memset(FBlock, 0, sizeof FBlock);
  std::memset(FBuffer, 0, sizeof FBuffer);
  return FDigest;
}

const char* ActiveBackend() {
  return detail::ActivePath().Name;
}

AnsiString TSHA::GetHashString() const {
  AnsiString text;
  text.reserve(40);
  for (const std::uint8_t b : FDigest) text += IntToHex(b, 2);
  return text;
}

AnsiString ToHex(const TSHADigest& Digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  AnsiString text(2 * Digest.size(), '0');
  for (std::size_t k = 0; k < Digest.size(); ++k) {
    text[2 * k] = kDigits[Digest[k] >> 4];
    text[2 * k + 1] = kDigits[Digest[k] & 15];
  }
  return text;
}

// The compression steps as single operations on this instance's block. Update
// does not go through them: it compresses whole runs through the active path.

std::uint32_t TSHA::Blk0(int i) {
  return detail::Steps<true>{FBlock}.Blk0(i);
}

std::uint32_t TSHA::Blk(int i) {
  return FHashType == htSHA1 ? detail::Steps<true>{FBlock}.Blk(i)
                             : detail::Steps<false>{FBlock}.Blk(i);
}

#define TSHA_ROUND(Name, Op)                                                    \
  void TSHA::Name(std::uint32_t* A, int v, int w, int x, int y, int z, int i) { \
    if (FHashType == htSHA1)                                                    \
      detail::Steps<true>{FBlock}.R<Op>(A, v, w, x, y, z, i);                   \
    else                                                                        \
      detail::Steps<false>{FBlock}.R<Op>(A, v, w, x, y, z, i);                  \
  }
TSHA_ROUND(R0, 0)
TSHA_ROUND(R1, 1)
TSHA_ROUND(R2, 2)
TSHA_ROUND(R3, 3)
TSHA_ROUND(R4, 4)
#undef TSHA_ROUND

void TSHA::Transform() {
  if (FHashType == htSHA1)
    detail::Steps<true>{FBlock}.Transform(FState);
  else
    detail::Steps<false>{FBlock}.Transform(FState);
}

}  // namespace tsha
