/*
 * Turns the bytes of a text form into tokens, one per call of Next, which overwrites the shared
 * FTok. Next skips white space, then picks a Lex method from the first character or two; that
 * method moves FPos past the token and fills FTok. Malformed input throws from Fail with a line
 * number, so a caller sees only complete tokens. Whatever a caller wants to keep from FTok must be
 * copied or moved out before the next call.
 */
#include "form_text_lexer.h"

#include <charconv>
#include <cstring>

#include "form_events.h"
#include "tsha/platform/filer.h"

namespace tsha::form {

namespace {

bool IsDigit(int c) {
  return c >= '0' && c <= '9';
}
bool IsHex(int c) {
  return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool IsIdentStart(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
// The value of a decimal or hexadecimal digit.
int DigitValue(int c) {
  // Needs a character that IsHex accepts. Setting bit 0x20 folds upper case to lower, so 'F'
  // becomes 'f' and gives 15.
  return IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}

}  // namespace

TTextLexer::TTextLexer(const char* Data, std::size_t Size) : FData(Data), FSize(Size) {
  if (FSize >= 3 && std::memcmp(FData, "\xEF\xBB\xBF", 3) == 0) FPos = 3;
}

void TTextLexer::Fail(std::int64_t Line, const std::string& What) const {
  throw EParserError("Invalid text form " + Place(TSource::Text, Line) + ": " + What);
}

void TTextLexer::Expected(const std::string& What) const {
  Fail(FTok.Line, "expected " + What + ", found " + Found());
}

std::string TTextLexer::Found() const {
  switch (FTok.Kind) {
    case TTok::End:
      return "the end of the text";
    case TTok::Symbol:
      return "'" + FTok.Text + "'";
    case TTok::String:
      return "a string";
    case TTok::Integer:
    case TTok::Float:
      return "the number " + FTok.Text;
    case TTok::Binary:
      return "binary data";
    case TTok::Char:
      return "'" + FTok.Text + "'";
  }
  return "?";
}

void TTextLexer::SkipSpace() {
  // CR, LF and CRLF each end one line.
  while (FPos < FSize && static_cast<unsigned char>(FData[FPos]) <= ' ') {
    // An LF right after a CR is not counted again. The bound above takes in every control
    // character, NUL included, as white space.
    if (FData[FPos] == '\r' || (FData[FPos] == '\n' && (FPos == 0 || FData[FPos - 1] != '\r')))
      ++FLine;
    ++FPos;
  }
}

void TTextLexer::Next() {
  SkipSpace();
  // The Lex methods append to Units and Data and set Suffix only when there is one, so leftovers
  // of the previous token must go first.
  FTok = TToken();
  FTok.Line = FLine;
  const int c = Peek();
  if (c < 0) {
    FTok.Kind = TTok::End;
  } else if (IsIdentStart(c)) {
    const std::size_t start = FPos;
    while (IsIdentStart(Peek()) || IsDigit(Peek())) ++FPos;
    FTok.Kind = TTok::Symbol;
    FTok.Text.assign(FData + start, FPos - start);
  } else if (c == '\'' || c == '#') {
    LexString();
  } else if (IsDigit(c) || (c == '-' && IsDigit(Peek(1))) || c == '$') {
    LexNumber();
  } else if (c == '{') {
    LexBinary();
  } else {
    FTok.Kind = TTok::Char;
    FTok.Text = static_cast<char>(c);
    ++FPos;
  }
  // Taken before the next SkipSpace, so the white space after a token is not part of it.
  FTokenEnd = FPos;
}

// Quoted runs and #codes, side by side: 'a'#13#10'b' is one string.
void TTextLexer::LexString() {
  FTok.Kind = TTok::String;
  // No white space is skipped between runs: 'a' 'b' with a space gives two tokens, which the
  // parser joins only across a '+'.
  for (;;) {
    const int c = Peek();
    if (c == '\'') {
      ++FPos;
      LexQuoted();
    } else if (c == '#') {
      ++FPos;
      LexCharCode();
    } else {
      return;
    }
  }
}

// Past the opening quote; a quote doubled stands for itself.
void TTextLexer::LexQuoted() {
  for (;;) {
    const int d = Peek();
    if (d < 0 || d == '\n' || d == '\r') Fail(FLine, "unterminated string");
    ++FPos;
    if (d == '\'') {
      // After 'it''s' the units spell it's; an empty pair of quotes returns here at once with no
      // units.
      if (Peek() != '\'') return;
      ++FPos;
    }
    // One unit per byte, with no UTF-8 decoding: a two-byte character becomes two units.
    FTok.Units.push_back(static_cast<char16_t>(d));
  }
}

// Past the '#': decimal digits, or '$' and hexadecimal ones.
void TTextLexer::LexCharCode() {
  std::uint32_t code = 0;
  std::size_t digits = 0;
  const bool hex = Peek() == '$';
  if (hex) ++FPos;
  while (hex ? IsHex(Peek()) : IsDigit(Peek())) {
    code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(DigitValue(Peek()));
    // Checked at each digit, so code is at most 65535 before the next multiplication and cannot
    // wrap around.
    if (code > 0xFFFF) Fail(FLine, "character code past 65535 in a string");
    ++FPos;
    ++digits;
  }
  if (digits == 0) Fail(FLine, "expected a character code after '#'");
  FTok.Units.push_back(static_cast<char16_t>(code));
}

// An integer, or a float: a point, an exponent or a type letter after it.
void TTextLexer::LexNumber() {
  if (Peek() == '$') {
    LexHexNumber();
    return;
  }
  const std::size_t start = FPos;
  if (Peek() == '-') ++FPos;
  bool isFloat = false;
  while (IsDigit(Peek())) ++FPos;
  // A point counts only with a digit behind it; otherwise it stays in the input as a token of its
  // own.
  if (Peek() == '.' && IsDigit(Peek(1))) {
    isFloat = true;
    ++FPos;
    while (IsDigit(Peek())) ++FPos;
  }
  if ((Peek() == 'e' || Peek() == 'E') &&
      (IsDigit(Peek(1)) || ((Peek(1) == '-' || Peek(1) == '+') && IsDigit(Peek(2))))) {
    isFloat = true;
    FPos += 2;
    while (IsDigit(Peek())) ++FPos;
  }
  FTok.Text.assign(FData + start, FPos - start);
  const int s = Peek() | 0x20;
  // The letter must stand alone: 5d is a float with suffix 'd', while 5days is the integer 5
  // followed by a symbol.
  if ((s == 's' || s == 'c' || s == 'd') && !IsIdentStart(Peek(1)) && !IsDigit(Peek(1))) {
    FTok.Suffix = static_cast<char>(s);
    isFloat = true;
    ++FPos;
  }
  if (isFloat) {
    FTok.Kind = TTok::Float;
    return;
  }
  FTok.Kind = TTok::Integer;
  const auto r = std::from_chars(FTok.Text.data(), FTok.Text.data() + FTok.Text.size(), FTok.Int);
  if (r.ec != std::errc()) Fail(FLine, "integer out of range: " + FTok.Text);
}

// '$' and up to 64 bits of hexadecimal digits, an integer.
void TTextLexer::LexHexNumber() {
  const std::size_t start = FPos;
  ++FPos;
  std::uint64_t v = 0;
  std::size_t digits = 0;
  while (IsHex(Peek())) {
    // A set bit among the top four would be lost by the shift. Leading zeros are free, and sixteen
    // F digits give -1 as a signed value.
    if (v >> 60 != 0) Fail(FLine, "hexadecimal number out of range");
    v = v << 4 | static_cast<std::uint64_t>(DigitValue(Peek()));
    ++FPos;
    ++digits;
  }
  if (digits == 0) Fail(FLine, "expected hexadecimal digits after '$'");
  FTok.Kind = TTok::Integer;
  FTok.Int = static_cast<std::int64_t>(v);
  FTok.Text.assign(FData + start, FPos - start);
}

// '{', pairs of hexadecimal digits (white space between them allowed), '}'.
void TTextLexer::LexBinary() {
  ++FPos;  // '{'
  FTok.Kind = TTok::Binary;
  const std::int64_t startLine = FLine;
  // The high digit waiting for its partner, or -1 for none. In {4A} the 4 waits here, then A
  // completes the byte 0x4A; white space may even split a pair.
  int half = -1;
  for (;;) {
    SkipSpace();
    const int c = Peek();
    if (c == '}') {
      ++FPos;
      break;
    }
    if (c < 0) Fail(startLine, "binary data not closed by '}'");
    if (!IsHex(c))
      Fail(FLine, "invalid binary value: expected hexadecimal digits, found '" +
                      std::string(1, static_cast<char>(c)) + "'");
    const int v = DigitValue(c);
    if (half < 0) {
      half = v;
    } else {
      FTok.Data += static_cast<char>(half << 4 | v);
      half = -1;
    }
    ++FPos;
  }
  if (half >= 0) Fail(FLine, "invalid binary value: an odd number of hexadecimal digits");
}

}  // namespace tsha::form
