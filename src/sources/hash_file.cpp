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

void TSHA::HashFile(const std::filesystem::path& FileName) {
  // Names are UTF-8 inside; the platform layer converts to the system's own.
  const std::u8string name = FileName.u8string();
  HashFile(AnsiString(name.begin(), name.end()));
}

}  // namespace tsha
