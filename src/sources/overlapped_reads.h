// Reading a file on a second thread while the caller's thread hashes what
// came before it.
#pragma once

#include <cstdint>
#include <functional>

#include "read_pieces.h"
#include "tsha/platform/handle_stream.h"

namespace tsha::detail {

// Files from this size on repay starting a thread.
inline constexpr std::int64_t kOverlapFrom = std::int64_t{8} << 20;

// True when reads of the file open on Handle repay a thread of their own: a
// regular file of at least kOverlapFrom bytes, and a caller that may run on
// more than one CPU (the reader runs where its caller may).
bool OverlapPays(THandle Handle);

using TAbsorbBytes = std::function<void(const std::uint8_t* Bytes, std::uint32_t Count)>;

// Makes the same kPieceSize reads of Stream as ReadPieces, on a thread of its
// own, into a small ring of buffers, and hands the bytes to Absorb on this
// thread, in order. What a read raises is raised here once every byte read
// before it has been absorbed; what Absorb raises stops the reads. The thread
// is joined before this returns, on every path. Returns false, having read
// nothing, when no thread can be started.
bool ReadOverlapped(TStream& Stream, const TAbsorbBytes& Absorb);

}  // namespace tsha::detail
