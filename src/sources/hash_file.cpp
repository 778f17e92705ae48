// HashFile: a file named by path, read with other writers denied.
#include "read_pieces.h"
#include "tsha/platform/file_stream.h"
#include "tsha/sha.h"

namespace tsha {

void TSHA::HashFile(const AnsiString& FileName) {
  std::uint8_t buffer[detail::kPieceSize] = {};
  // Opened before anything is hashed: a failure to open leaves the state alone.
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  detail::ReadPieces(stream, buffer, [&](std::uint32_t n) { Update(buffer, n); });
}

}  // namespace tsha
