// HashFile: a file named by path, read with other writers denied.
#include "overlapped_reads.h"
#include "read_pieces.h"
#include "tsha/platform/file_stream.h"
#include "tsha/sha.h"

namespace tsha {

void TSHA::HashFile(const AnsiString& FileName) {
  // Opened before anything is hashed: a failure to open leaves the state alone.
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  // A large file is read on a second thread while this one hashes: the
  // kernel's copy out of the page cache and the hashing no longer take turns.
  if (detail::OverlapPays(stream.Handle()) &&
      detail::ReadOverlapped(
          stream, [&](const std::uint8_t* Bytes, std::uint32_t Count) { Update(Bytes, Count); }))
    return;
  std::uint8_t buffer[detail::kPieceSize] = {};
  detail::ReadPieces(stream, buffer, [&](std::uint32_t n) { Update(buffer, n); });
}

}  // namespace tsha
