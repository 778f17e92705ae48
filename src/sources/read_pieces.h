// The reading loop shared by HashFile and HashStream.
#pragma once

#include <cstdint>

#include "tsha/platform/streams.h"

namespace tsha::detail {

inline constexpr std::int32_t kPieceSize = 2048;

// Reads Stream into Buffer, kPieceSize bytes asked at a time, and hands each
// count read to Absorb, until a read returns 0 (or less). A short read is not
// the end: pipes, FIFOs and terminals come up short long before theirs.
template <class TAbsorb>
void ReadPieces(TStream& Stream, std::uint8_t (&Buffer)[kPieceSize], TAbsorb Absorb) {
  for (;;) {
    const std::int32_t n = Stream.Read(Buffer, kPieceSize);
    if (n <= 0) return;
    // Bytes past the buffer would be read from beyond it.
    if (n > kPieceSize) throw EReadError("Stream read returned more bytes than asked for");
    Absorb(static_cast<std::uint32_t>(n));
  }
}

}  // namespace tsha::detail
