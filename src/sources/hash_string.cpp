// HashByte and HashString: in-memory sources.
#include <algorithm>
#include <cstring>

#include "tsha/sha.h"

namespace tsha {

void TSHA::HashByte(std::uint8_t B) {
  Update(&B, 1);
}

void TSHA::HashString(std::string_view S) {
  // Whole 2048-byte pieces go to Update straight from the string: the bytes
  // absorbed are the same as through a staged copy, without the copy.
  constexpr std::size_t kPiece = 2048;
  const char* p = S.data();
  std::size_t left = S.size();
  while (left > kPiece) {
    Update(p, kPiece);
    p += kPiece;
    left -= kPiece;
  }
  Update(p, static_cast<std::uint32_t>(left));
}

void TSHA::HashString(const AnsiString& S) {
  HashString(std::string_view(S));
}

}  // namespace tsha
