// HashStream: an open stream, from its position to its end.
#include <version>  // defines __GLIBCXX__ when the standard library is libstdc++
#if defined(__GLIBCXX__)
#include <cxxabi.h>  // abi::__forced_unwind is libstdc++'s alone
#define TSHA_HAS_FORCED_UNWIND 1
#endif

#include "read_pieces.h"
#include "tsha/sha.h"

namespace tsha {

void TSHA::HashStream(TStream* Stream) {
  static constexpr char kInvalid[] = "Invalid Stream Object";
  if (Stream == nullptr) throw Exception(kInvalid);
  std::uint8_t buffer[detail::kPieceSize] = {};
  try {
    // Byte by byte through HashByte, as callers of this component have always
    // seen it; the digest is the same as for whole pieces.
    detail::ReadPieces(*Stream, buffer, [&](std::uint32_t n) {
      for (std::uint32_t i = 0; i < n; ++i) HashByte(buffer[i]);
    });
#ifdef TSHA_HAS_FORCED_UNWIND
  } catch (abi::__forced_unwind&) {
    throw;  // thread cancellation must finish unwinding
#endif
  } catch (...) {
    throw Exception(kInvalid);
  }
}

}  // namespace tsha
