/*
 * ASCII case folding, comparison without regard to case, and hexadecimal output. Bytes outside a
 * to z pass through unchanged, so the bytes of a non-ASCII UTF-8 character must match exactly.
 */
#include "tsha/platform/sysutils.h"

namespace tsha {

namespace {
char UpperChar(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
}  // namespace

bool SameText(const AnsiString& S1, const AnsiString& S2) {
  if (S1.size() != S2.size()) return false;
  for (std::size_t i = 0; i < S1.size(); ++i)
    if (UpperChar(S1[i]) != UpperChar(S2[i])) return false;
  return true;
}

AnsiString UpperCase(const AnsiString& S) {
  AnsiString r = S;
  for (char& c : r) c = UpperChar(c);
  return r;
}

// Digits is a minimum width, not a limit: 255 with Digits 4 gives "00FF", while -1 with Digits 2
// gives sixteen F's.
AnsiString IntToHex(std::int64_t Value, int Digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // Negative values print as their two's-complement bit pattern, as the platform does.
  auto bits = static_cast<std::uint64_t>(Value);
  char text[16];
  int n = 0;
  // The body runs once even for 0, which gives "0"; digits fill text from its right end.
  do {
    text[15 - n++] = kDigits[bits & 15];
    bits >>= 4;
  } while (bits != 0);
  AnsiString result;
  if (Digits > n) result.assign(static_cast<std::size_t>(Digits - n), '0');
  result.append(text + 16 - n, static_cast<std::size_t>(n));
  return result;
}

}  // namespace tsha
