// HashStream: an open stream, from its position to its end.
#include <exception>
#include <ios>
#include <version>  // defines __GLIBCXX__ when the standard library is libstdc++
#if defined(__GLIBCXX__)
#include <cxxabi.h>  // abi::__forced_unwind is libstdc++'s alone
#define TSHA_HAS_FORCED_UNWIND 1
#endif

#include "read_pieces.h"
#include "tsha/sha.h"

namespace tsha {
namespace {

constexpr char kInvalid[] = "Invalid Stream Object";

// Runs Read; whatever it raises becomes "Invalid Stream Object", with the
// exception that arose nested in it for callers that want the cause.
template <class TRead>
void ReadOrInvalid(TRead Read) {
  try {
    Read();
#ifdef TSHA_HAS_FORCED_UNWIND
  } catch (abi::__forced_unwind&) {
    throw;  // thread cancellation must finish unwinding
#endif
  } catch (...) {
    std::throw_with_nested(Exception(kInvalid));
  }
}

}  // namespace

void TSHA::HashStream(TStream* Stream) {
  if (Stream == nullptr) throw Exception(kInvalid);
  std::uint8_t buffer[detail::kPieceSize] = {};
  // Each piece goes to Update whole: byte for byte the state that feeding
  // its bytes one at a time through HashByte leaves, at a fraction of the cost.
  ReadOrInvalid(
      [&] { detail::ReadPieces(*Stream, buffer, [&](std::uint32_t n) { Update(buffer, n); }); });
}

void TSHA::HashStream(std::istream& Stream) {
  char buffer[detail::kPieceSize];
  ReadOrInvalid([&] {
    if (Stream.fail()) throw std::ios_base::failure("the stream has failed before HashStream");
    for (;;) {
      try {
        Stream.read(buffer, detail::kPieceSize);
      } catch (const std::ios_base::failure&) {
        // With eofbit or failbit in exceptions(), the end itself raises.
        if (Stream.bad()) throw;
      }
      if (const std::streamsize n = Stream.gcount(); n > 0) Update(buffer, n);
      if (Stream.bad()) throw std::ios_base::failure("reading the stream failed");
      if (!Stream.good()) return;  // the end: eofbit and failbit, as read leaves them
    }
  });
}

}  // namespace tsha
