// The text form's tokens, one at a time: symbols, strings, numbers, binary
// data and single characters, each with the line it starts on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tsha/platform/sysutils.h"

namespace tsha::form {

enum class TTok : std::uint8_t { End, Symbol, String, Integer, Float, Binary, Char };

struct TToken {
  TTok Kind = TTok::End;
  std::string Text;      // symbol, number text, or the character
  std::u16string Units;  // string units
  AnsiString Data;       // binary bytes
  std::int64_t Int = 0;
  char Suffix = 0;  // float: 's', 'c', 'd' or 0
  std::int64_t Line = 1;
};

class TTextLexer {
 public:
  // A UTF-8 byte order mark at the start is not part of the form.
  TTextLexer(const char* Data, std::size_t Size);

 protected:
  // Reads the token after FTok into FTok.
  void Next();
  // EParserError "Invalid text form on line N: What".
  [[noreturn]] void Fail(std::int64_t Line, const std::string& What) const;
  // "expected What, found" the current token.
  [[noreturn]] void Expected(const std::string& What) const;

  TToken FTok;
  std::size_t FTokenEnd = 0;  // just past FTok
  std::int64_t FLine = 1;

 private:
  std::string Found() const;
  int Peek(std::size_t Ahead = 0) const {
    return FPos + Ahead < FSize ? static_cast<unsigned char>(FData[FPos + Ahead]) : -1;
  }
  void SkipSpace();
  void LexString();
  void LexQuoted();
  void LexCharCode();
  void LexNumber();
  void LexHexNumber();
  void LexBinary();

  const char* FData;
  std::size_t FSize;
  std::size_t FPos = 0;
};

}  // namespace tsha::form
