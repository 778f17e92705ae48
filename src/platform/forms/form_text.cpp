// The text format: "object Name: TClass", properties as "Name = value", "end".
#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "float_layout.h"
#include "form_events.h"
#include "tsha/platform/component.h"

namespace tsha::form {

namespace {

// Reads and writes the text form format. TTextWriter receives form events and lays them out as
// indented lines, with a stack of open constructs deciding where line breaks go. TTextParser does
// the reverse: its lexer keeps one current token in FTok, and the grammar methods look at that
// token, advance with Next and send events to the sink as they go. Token contents must therefore
// be taken before Next, which replaces them. What the writer emits, such as strings split with "
// +" and suffixed numbers, has its counterpart in the lexer and in Value.
constexpr std::size_t kLineLength = 64;    // characters of a string per line
constexpr std::size_t kBytesPerLine = 32;  // bytes of binary data per line

// ---- Writing ----------------------------------------------------------------------

// UTF-16 units of UTF-8 bytes; a byte that starts no valid sequence stands for itself.
std::u16string Utf8ToUnits(const AnsiString& S) {
  std::u16string out;
  const auto* p = reinterpret_cast<const std::uint8_t*>(S.data());
  const std::size_t n = S.size();
  for (std::size_t i = 0; i < n;) {
    const std::uint8_t b = p[i];
    // The lead byte gives the sequence length; 0 marks a continuation byte or an impossible lead.
    // C3 A9 has length 2, keeps the bits 3 and 0x29, and yields 3 << 6 | 0x29 = 0xE9.
    std::size_t len = b < 0x80         ? 1
                      : (b >> 5) == 6  ? 2
                      : (b >> 4) == 14 ? 3
                      : (b >> 3) == 30 ? 4
                                       : 0;
    std::uint32_t cp = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
    // The length is compared with the end of the data first, so a sequence cut off at the end is
    // not read past it.
    bool ok = len != 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) {
      ok = (p[i + k] & 0xC0) == 0x80;
      cp = cp << 6 | (p[i + k] & 0x3F);
    }
    // The smallest code point each length may encode, indexed by len. A longer encoding than
    // needed, such as C0 80 for 0, is refused, as are surrogates and values above 0x10FFFF.
    static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    ok = ok && cp >= kMin[len] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    if (!ok) {
      // Just one byte is consumed, so decoding resumes at the very next byte and a valid sequence
      // after a bad one is still found.
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      // Splits a code point into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose upper
      // bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += len;
  }
  return out;
}

// Output depends on the order of events, because FNesting and FOpen are adjusted by matching Begin
// and End calls. It keeps references to the output and its buffer, so the output must outlive it.
class TTextWriter : public TFormWriter {
 public:
  explicit TTextWriter(TFormOutput& Output) : FOutput(Output), Out(Output.Buffer) {}

  void BeginObject(const TObjectHeader& o) override {
    FOutput.Spill();
    Indent();
    if ((o.Flags & ffInherited) != 0)
      Out += "inherited ";
    else if ((o.Flags & ffInline) != 0)
      Out += "inline ";
    else
      Out += "object ";
    // An unnamed object is written as its class alone; the parser tells the two cases apart by the
    // colon.
    if (!o.Name.empty()) Out += o.Name + ": ";
    Out += o.ClassName;
    if ((o.Flags & ffChildPos) != 0) Out += " [" + std::to_string(o.ChildPos) + "]";
    Out += '\n';
    ++FNesting;
  }
  void EndObject() override {
    --FNesting;
    Indent();
    Out += "end\n";
  }
  void Property(const AnsiString& Name, std::int64_t) override {
    FOutput.Spill();
    Indent();
    Out += Name + " = ";
    // Stays on the stack until the property's one value is complete; EndValue then removes it and
    // ends the line.
    FOpen.push_back(TOpen::Property);
  }
  void Scalar(const TValue& v) override {
    FOutput.Spill();
    StartValue();
    Value(v);
    EndValue();
  }
  void BeginList(std::int64_t) override {
    StartValue();
    Out += '(';
    ++FNesting;
    FOpen.push_back(TOpen::List);
  }
  void EndList() override {
    // The list must come off before EndValue, so that EndValue sees what holds the list: a
    // property whose line ends now, or an outer list.
    FOpen.pop_back();
    --FNesting;
    Out += ')';
    EndValue();
  }
  void BeginSet(std::int64_t) override {
    // A set is not pushed on FOpen, because its elements arrive through SetElement and stay on one
    // line.
    StartValue();
    Out += '[';
    FFirstElement = true;
  }
  void SetElement(const AnsiString& Element) override {
    FOutput.Spill();
    if (!FFirstElement) Out += ", ";
    FFirstElement = false;
    Out += Element;
  }
  void EndSet() override {
    Out += ']';
    EndValue();
  }
  void BeginCollection(std::int64_t) override {
    StartValue();
    Out += '<';
    ++FNesting;
    FOpen.push_back(TOpen::Collection);
  }
  void BeginItem(bool HasOrder, const TValue& Order) override {
    FOutput.Spill();
    // Ends the line that holds '<' or the previous item's "end"; neither writes its own line
    // break.
    NewLine();
    Out += "item";
    if (HasOrder) {
      Out += " [";
      Value(Order);
      Out += ']';
    }
    Out += '\n';
    ++FNesting;
  }
  void EndItem() override {
    --FNesting;
    Indent();
    // No line break follows, so that after the last item '>' lands on the same line: "end>".
    Out += "end";
  }
  void EndCollection() override {
    FOpen.pop_back();
    --FNesting;
    Out += '>';
    EndValue();
  }
  void Finish() override { FOutput.Flush(); }

 private:
  // What a value is written into: a property's line, or a list.
  enum class TOpen : std::uint8_t { Property, List, Collection };

  // Each list element starts on a line of its own, while a property's value follows the " = " on
  // the same line.
  void StartValue() {
    if (!FOpen.empty() && FOpen.back() == TOpen::List) NewLine();
  }
  void EndValue() {
    // Does nothing inside a list, where the next element or ')' decides how the line goes on.
    if (!FOpen.empty() && FOpen.back() == TOpen::Property) {
      FOpen.pop_back();
      Out += '\n';
    }
  }
  void Indent() { Out.append(2 * static_cast<std::size_t>(FNesting), ' '); }
  void NewLine() {
    Out += '\n';
    Indent();
  }

  static bool Printable(std::uint32_t u) { return u >= 32 && u <= 126; }

  // Printable runs quoted (a quote doubled), every other unit as #code; a
  // string longer than a line starts on its own line and breaks with " +".
  template <class Units>
  void Quoted(const Units& s) {
    // Bytes pass through unsigned char, since a negative char would become a huge number: byte
    // 0xE9 must come out as #233.
    const auto unitAt = [&](std::size_t i) {
      if constexpr (sizeof(s[0]) == 1)
        return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i]));
      else
        return static_cast<std::uint32_t>(s[i]);
    };
    const std::size_t len = s.size();
    if (len == 0) {
      Out += "''";
      return;
    }
    ++FNesting;
    // Short strings stay on the property's line. The extra nesting level applies to all lines of a
    // long one.
    if (len > kLineLength) NewLine();
    std::size_t i = 0;
    std::size_t lineStart = 0;
    do {
      const std::uint32_t unit = unitAt(i);
      if (Printable(unit)) {
        Out += '\'';
        do {
          const char c = static_cast<char>(unitAt(i));
          Out += c;
          // Doubles a quote so the lexer does not take it for the end: it's becomes 'it''s'.
          if (c == '\'') Out += c;
          ++i;
        } while (i < len && Printable(unitAt(i)) && i - lineStart < kLineLength);
        Out += '\'';
      } else {
        Out += '#' + std::to_string(unit);
        ++i;
      }
      // Line length counts units of the string, not characters written, so a line full of #codes
      // is wider than 64 columns. Testing i < len avoids a " +" with nothing after it.
      if (i - lineStart >= kLineLength && i < len) {
        Out += " +";
        NewLine();
        lineStart = i;
        // Spilling inside the loop keeps the buffer small even for a very long string.
        FOutput.Spill();
      }
    } while (i < len);
    --FNesting;
  }

  void Binary(const AnsiString& data) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    Out += '{';
    ++FNesting;
    // Data of 32 bytes or more starts on its own line and is cut into lines of 64 hexadecimal
    // digits; less stays on the property's line, and empty data is "{}".
    const bool multiLine = data.size() >= kBytesPerLine;
    for (std::size_t i = 0; i < data.size(); i += kBytesPerLine) {
      if (multiLine) NewLine();
      for (std::size_t k = i; k < std::min(data.size(), i + kBytesPerLine); ++k) {
        const auto b = static_cast<std::uint8_t>(data[k]);
        Out += kHex[b >> 4];
        Out += kHex[b & 15];
      }
      FOutput.Spill();
    }
    --FNesting;
    Out += '}';
  }

  // Written so that it reads back as the same type: an Extended value always
  // has a point or an exponent ("2.0"), the others their letter.
  static std::string Float(const TValue& v, bool valid, const TExactFloat& x, TFloatKind kind,
                           const char* suffix) {
    // The text syntax has no way to write an infinity or a NaN, so such a value stops the
    // conversion and is reported by its offset.
    if (!valid)
      throw EReadError("Cannot write the " + std::string(ValueTypeName(v.Type)) + " value " +
                       Place(TSource::Binary, v.Where) + " as text: it is not a finite number");
    std::string text = FloatToText(x, kind);
    if (*suffix != 0) return text + suffix;
    // Without a point or exponent the lexer would read the text as an integer, and 2 would come
    // back as an Int8.
    if (text.find_first_of(".E") == std::string::npos) text += ".0";
    return text;
  }

  void Value(const TValue& v) {
    TExactFloat x;
    switch (v.Type) {
      case vaInt8:
      case vaInt16:
      case vaInt32:
      case vaInt64:
        Out += std::to_string(v.Int);
        break;
      case vaExtended:
        Out += Float(v, DecodeExtended(v.Extended, x), x, TFloatKind::Extended, "");
        break;
      case vaSingle:
        Out += Float(v, DecodeSingle(v.SingleBits, x), x, TFloatKind::Single, "s");
        break;
      case vaCurrency:
        // The platform writes a currency as its scaled integer, then 'c'.
        Out += std::to_string(v.Int) + "c";
        break;
      case vaDate:
        Out += Float(v, DecodeDouble(v.DateBits, x), x, TFloatKind::Double, "d");
        break;
      case vaString:
      case vaLString:
        Quoted(v.Bytes);
        break;
      case vaWString:
        Quoted(v.Wide);
        break;
      case vaUTF8String:
        // Written as characters, not as UTF-8 bytes. Nothing marks the type, so reading it back
        // gives a String, LString or WString.
        Quoted(Utf8ToUnits(v.Bytes));
        break;
      case vaIdent:
        Out += v.Bytes;
        break;
      case vaFalse:
        Out += "False";
        break;
      case vaTrue:
        Out += "True";
        break;
      case vaNil:
        Out += "nil";
        break;
      case vaNull:
        Out += "Null";
        break;
      case vaBinary:
        Binary(v.Bytes);
        break;
      default:
        break;
    }
  }

  TFormOutput& FOutput;
  std::string& Out;
  // Indentation depth, at two spaces a level. It also rises for the wrapped lines of strings and
  // binary data, so it is not the number of open objects.
  int FNesting = 0;
  // Open properties, lists and collections, innermost last. Objects, items and sets are not
  // recorded here.
  std::vector<TOpen> FOpen;
  bool FFirstElement = false;
};

// ---- Reading ----------------------------------------------------------------------

enum class TTok : std::uint8_t { End, Symbol, String, Integer, Float, Binary, Char };

// Which fields are filled depends on Kind; the others keep their defaults.
struct TToken {
  TTok Kind = TTok::End;
  std::string Text;      // symbol, number text, or the character
  std::u16string Units;  // string units
  AnsiString Data;       // binary bytes
  std::int64_t Int = 0;
  char Suffix = 0;  // float: 's', 'c', 'd' or 0
  std::int64_t Line = 1;
};

// One parser reads one form. It refers to the text without copying it, so the text must outlive
// the parser.
class TTextParser {
 public:
  TTextParser(const char* Data, std::size_t Size, TFormSink& Sink)
      : FData(Data), FSize(Size), FSink(Sink) {}

  void Form() {
    try {
      // A UTF-8 byte order mark is not part of the form.
      if (FSize >= 3 && std::memcmp(FData, "\xEF\xBB\xBF", 3) == 0) FPos = 3;
      // The grammar methods expect the current token to be loaded already, so the first one is
      // read here.
      Next();
      Object();
    } catch (const std::bad_alloc&) {
      throw EReadError("Out of memory reading the form " + Place(TSource::Text, FLine));
    }
  }
  // Just past the final "end".
  std::size_t EndOfForm() const { return FEndOfForm; }

 private:
  // ---- Lexer ----

  [[noreturn]] void Fail(std::int64_t Line, const std::string& What) const {
    throw EParserError("Invalid text form " + Place(TSource::Text, Line) + ": " + What);
  }
  [[noreturn]] void Expected(const std::string& What) const {
    // Reports the line of the current token, so it must be called before advancing past the token
    // at fault.
    Fail(FTok.Line, "expected " + What + ", found " + Found());
  }
  std::string Found() const {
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
  int Peek(std::size_t Ahead = 0) const {
    // The end of the text gives -1, which matches no character test, so lexer loops stop there
    // without a bounds check of their own. The cast keeps byte 0xFF apart from -1.
    return FPos + Ahead < FSize ? static_cast<unsigned char>(FData[FPos + Ahead]) : -1;
  }
  static bool IsDigit(int c) { return c >= '0' && c <= '9'; }
  static bool IsHex(int c) {
    return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
  }
  static bool IsIdentStart(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  }
  void SkipSpace() {
    // CR, LF and CRLF each end one line.
    while (FPos < FSize && static_cast<unsigned char>(FData[FPos]) <= ' ') {
      // The second half of a CRLF is recognized by looking back at the previous byte and is not
      // counted again.
      if (FData[FPos] == '\r' || (FData[FPos] == '\n' && (FPos == 0 || FData[FPos - 1] != '\r')))
        ++FLine;
      ++FPos;
    }
  }

  void Next() {
    SkipSpace();
    // A fresh token is needed because LexString and LexBinary append to Units and Data.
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
      // Quoted runs and #codes that touch form one token: 'a'#13'b' has three units. A space ends
      // it, and '+' is then needed to join more.
      LexString();
    } else if (IsDigit(c) || (c == '-' && IsDigit(Peek(1))) || c == '$') {
      // A minus without a digit after it is an ordinary character token.
      LexNumber();
    } else if (c == '{') {
      LexBinary();
    } else {
      FTok.Kind = TTok::Char;
      FTok.Text = static_cast<char>(c);
      ++FPos;
    }
    // Taken before any following white space is skipped, so it is the exact end of this token.
    FTokenEnd = FPos;
  }

  void LexString() {
    FTok.Kind = TTok::String;
    for (;;) {
      const int c = Peek();
      if (c == '\'') {
        ++FPos;
        for (;;) {
          const int d = Peek();
          // A quoted run must close on its own line. Stopping at the line break reports the line
          // of the mistake instead of taking in the rest of the form.
          if (d < 0 || d == '\n' || d == '\r') Fail(FLine, "unterminated string");
          ++FPos;
          if (d == '\'') {
            // Two quotes in a row stand for one: the second is skipped and the first is stored. A
            // single quote ends the run.
            if (Peek() != '\'') break;
            ++FPos;
          }
          FTok.Units.push_back(static_cast<char16_t>(d));
        }
      } else if (c == '#') {
        ++FPos;
        std::uint32_t code = 0;
        std::size_t digits = 0;
        const bool hex = Peek() == '$';
        if (hex) ++FPos;
        while (hex ? IsHex(Peek()) : IsDigit(Peek())) {
          const int d = Peek();
          // Setting bit 0x20 makes a letter lower case, so 'F' and 'f' both give 15.
          const std::uint32_t v = IsDigit(d) ? static_cast<std::uint32_t>(d - '0')
                                             : static_cast<std::uint32_t>((d | 0x20) - 'a' + 10);
          code = code * (hex ? 16 : 10) + v;
          // Tested after every digit, so code is at most 65535 before the next multiplication and
          // cannot overflow 32 bits.
          if (code > 0xFFFF) Fail(FLine, "character code past 65535 in a string");
          ++FPos;
          ++digits;
        }
        if (digits == 0) Fail(FLine, "expected a character code after '#'");
        FTok.Units.push_back(static_cast<char16_t>(code));
      } else {
        return;
      }
    }
  }

  void LexNumber() {
    const std::size_t start = FPos;
    if (Peek() == '$') {
      ++FPos;
      std::uint64_t v = 0;
      std::size_t digits = 0;
      while (IsHex(Peek())) {
        const int d = Peek();
        // Tested before the shift: if the top four bits are in use, another digit would push them
        // out. Leading zeros do not count against the limit.
        if (v >> 60 != 0) Fail(FLine, "hexadecimal number out of range");
        v = v << 4 | static_cast<std::uint64_t>(IsDigit(d) ? d - '0' : (d | 0x20) - 'a' + 10);
        ++FPos;
        ++digits;
      }
      if (digits == 0) Fail(FLine, "expected hexadecimal digits after '$'");
      FTok.Kind = TTok::Integer;
      // The 64 bits are taken as a signed number, so $FFFFFFFFFFFFFFFF is -1.
      FTok.Int = static_cast<std::int64_t>(v);
      FTok.Text.assign(FData + start, FPos - start);
      return;
    }
    if (Peek() == '-') ++FPos;
    bool isFloat = false;
    while (IsDigit(Peek())) ++FPos;
    // The point belongs to the number only if a digit follows; otherwise it is left for the next
    // token.
    if (Peek() == '.' && IsDigit(Peek(1))) {
      isFloat = true;
      ++FPos;
      while (IsDigit(Peek())) ++FPos;
    }
    if ((Peek() == 'e' || Peek() == 'E') &&
        (IsDigit(Peek(1)) || ((Peek(1) == '-' || Peek(1) == '+') && IsDigit(Peek(2))))) {
      isFloat = true;
      // Skips the 'e' and the sign or first digit after it, which the condition has already
      // checked.
      FPos += 2;
      while (IsDigit(Peek())) ++FPos;
    }
    // Saved before the suffix is read, so Text is the bare number that Number converts.
    FTok.Text.assign(FData + start, FPos - start);
    const int s = Peek() | 0x20;
    // The letter is a suffix only if no identifier goes on after it: "5d" is a Date, but "5do" is
    // the integer 5 and then the symbol "do".
    if ((s == 's' || s == 'c' || s == 'd') && !IsIdentStart(Peek(1)) && !IsDigit(Peek(1))) {
      FTok.Suffix = static_cast<char>(s);
      // The suffix alone makes the token a float, even with no point: "15000c" must reach Number,
      // which looks at Suffix.
      isFloat = true;
      ++FPos;
    }
    if (isFloat) {
      FTok.Kind = TTok::Float;
      return;
    }
    FTok.Kind = TTok::Integer;
    const auto r = std::from_chars(FTok.Text.data(), FTok.Text.data() + FTok.Text.size(), FTok.Int);
    // Text has the right shape by now, so the one failure left is a value outside the signed
    // 64-bit range.
    if (r.ec != std::errc()) Fail(FLine, "integer out of range: " + FTok.Text);
  }

  void LexBinary() {
    ++FPos;  // '{'
    FTok.Kind = TTok::Binary;
    // Kept for the message about a missing '}', since by then FLine is at the end of the text.
    const std::int64_t startLine = FLine;
    int half = -1;
    for (;;) {
      // White space may stand anywhere, even between the two digits of a byte, which lets the
      // writer's line breaks be read back.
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
      const int v = IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
      if (half < 0) {
        // Holds the first digit of a pair until its partner arrives: "4" then "1" appends the byte
        // 0x41. The value -1 means no digit is waiting.
        half = v;
      } else {
        FTok.Data += static_cast<char>(half << 4 | v);
        half = -1;
      }
      ++FPos;
    }
    if (half >= 0) Fail(FLine, "invalid binary value: an odd number of hexadecimal digits");
  }

  // ---- Grammar ----

  bool IsSymbol(const char* Word) const {
    // Keywords match in any case, so "END" closes an object too.
    return FTok.Kind == TTok::Symbol && SameText(FTok.Text, Word);
  }
  bool IsChar(char C) const { return FTok.Kind == TTok::Char && FTok.Text[0] == C; }
  void ExpectChar(char C) {
    if (!IsChar(C)) Expected(std::string("'") + C + "'");
    Next();
  }
  std::string Symbol(const char* What) {
    if (FTok.Kind != TTok::Symbol) Expected(What);
    CheckNameLength(FTok.Line, FTok.Text.size());
    // Copied before Next, which overwrites FTok.
    std::string s = FTok.Text;
    Next();
    return s;
  }
  // A name the binary format can hold in its length byte.
  std::string DottedSymbol(const char* What) {
    const std::int64_t line = FTok.Line;
    std::string s = Symbol(What);
    // The dots are separate tokens, so spaces around them are accepted and dropped: "Font . Name"
    // gives "Font.Name".
    while (IsChar('.')) {
      Next();
      s += "." + Symbol(What);
    }
    // Symbol checks each part, but the joined name with its dots is what a length byte must hold.
    CheckNameLength(line, s.size());
    return s;
  }
  // The binary format keeps a name's length in one byte.
  void CheckNameLength(std::int64_t Line, std::size_t Size) const {
    if (Size > 255) Fail(Line, "a name of " + std::to_string(Size) + " bytes, longer than 255");
  }
  // Bounds the recursion through objects, lists and collections. Each caller lowers FDepth itself
  // when its construct closes.
  void Enter() {
    if (++FDepth > kMaxFormNesting)
      Fail(FTok.Line, "nesting deeper than " + std::to_string(kMaxFormNesting) + " levels");
  }
  bool AtObjectStart() const {
    return IsSymbol("object") || IsSymbol("inherited") || IsSymbol("inline");
  }

  void Object() {
    TObjectHeader o;
    o.Where = FTok.Line;
    Enter();
    if (IsSymbol("inherited"))
      o.Flags = ffInherited;
    else if (IsSymbol("inline"))
      o.Flags = ffInline;
    else if (!IsSymbol("object"))
      Expected("'object', 'inherited' or 'inline'");
    Next();
    // The first word may be a name or a class. It is taken as the class until a ':' shows that it
    // was the name.
    o.ClassName = Symbol("a component name or class name");
    if (IsChar(':')) {
      Next();
      o.Name = o.ClassName;
      o.ClassName = Symbol("a class name");
    }
    if (IsChar('[')) {
      Next();
      if (FTok.Kind != TTok::Integer) Expected("the child position (an integer)");
      o.ChildPos = FTok.Int;
      o.Flags |= ffChildPos;
      Next();
      ExpectChar(']');
    }
    FSink.BeginObject(o);
    // Properties end at the first object keyword or "end", so these words cannot start a property
    // name.
    while (!IsSymbol("end") && !AtObjectStart()) {
      if (FTok.Kind == TTok::End) Expected("a property, an object or 'end'");
      Property();
    }
    while (!IsSymbol("end")) {
      // Once a child has been read, no more properties are accepted, which keeps the event order
      // that sinks rely on.
      if (!AtObjectStart()) Expected("an object or 'end'");
      Object();
    }
    --FDepth;
    // Must come before Next, which moves FTokenEnd to the following token. Every object sets it,
    // and the root, closing last, leaves the final value.
    FEndOfForm = FTokenEnd;
    Next();
    FSink.EndObject();
  }

  void Property() {
    const std::int64_t line = FTok.Line;
    const std::string name = DottedSymbol("a property name");
    ExpectChar('=');
    // The name is sent before the value is read, so the value's events follow it directly.
    FSink.Property(name, line);
    Value();
  }

  // The content picks the type: one unit above 255 makes the whole string a WString, otherwise
  // each unit becomes one byte, so #233 is stored as E9. The units are consumed either way.
  static TValue StringFromUnits(std::u16string& units) {
    TValue v;
    if (std::any_of(units.begin(), units.end(), [](char16_t u) { return u > 255; })) {
      v.Type = vaWString;
      v.Wide = std::move(units);
      return v;
    }
    v.Bytes.resize(units.size());
    std::transform(units.begin(), units.end(), v.Bytes.begin(),
                   [](char16_t u) { return static_cast<char>(u); });
    // Frees the wide copy at once, so a very long string is not held twice for longer than needed.
    units = std::u16string();
    v.Type = v.Bytes.size() <= 255 ? vaString : vaLString;
    return v;
  }

  // Leaves the token in place, since the text is still needed for the message; the caller then
  // calls Next.
  TValue Number() {
    TValue v;
    const std::string& text = FTok.Text;
    const char* first = text.data();
    const char* last = first + text.size();
    const auto outOfRange = [&] { Fail(FTok.Line, "number out of range: " + text); };
    TExactFloat x;
    // The suffix, not the size of the number, picks the type: 1.5s is a Single, 1.5d a Date and
    // plain 1.5 an Extended.
    switch (FTok.Suffix) {
      case 's':
        if (!TextToFloat(text, TFloatKind::Single, x)) outOfRange();
        v.Type = vaSingle;
        v.SingleBits = EncodeSingle(x);
        break;
      case 'd':
        if (!TextToFloat(text, TFloatKind::Double, x)) outOfRange();
        v.Type = vaDate;
        v.DateBits = EncodeDouble(x);
        break;
      case 'c':
        // The text is the currency scaled by 10000.
        v.Type = vaCurrency;
        if (text.find_first_of(".eE") == std::string::npos &&
            std::from_chars(first, last, v.Int).ptr == last)
          break;
        if (!TextToInteger(text, v.Int)) outOfRange();
        break;
      default:
        if (!TextToFloat(text, TFloatKind::Extended, x)) outOfRange();
        v.Type = vaExtended;
        v.Extended = EncodeExtended(x);
    }
    return v;
  }

  void Value() {
    TValue v;
    // Saved first, because by the time the event is sent FTok is already past the value.
    const std::int64_t line = FTok.Line;
    switch (FTok.Kind) {
      case TTok::Symbol:
        v = IdentValue(DottedSymbol("an identifier"));
        break;
      case TTok::String: {
        std::u16string units = std::move(FTok.Units);
        for (;;) {
          Next();
          if (!IsChar('+')) break;
          Next();
          if (FTok.Kind != TTok::String) Expected("a string after '+'");
          // Rejoins a string broken over lines before its type is chosen, so one wide unit in a
          // later piece makes the whole string wide.
          units += FTok.Units;
        }
        v = StringFromUnits(units);
        break;
      }
      case TTok::Integer:
        // The smallest fitting type is chosen by value, so $FF is 255 and becomes an Int16.
        v = IntegerValue(FTok.Int);
        Next();
        break;
      case TTok::Float:
        v = Number();
        Next();
        break;
      case TTok::Binary:
        v.Type = vaBinary;
        v.Bytes = std::move(FTok.Data);
        Next();
        break;
      case TTok::Char:
        if (IsChar('[')) {
          Next();
          FSink.BeginSet(line);
          if (!IsChar(']')) {
            for (;;) {
              // A set of integers stores its elements as decimal numbers.
              if (FTok.Kind == TTok::Integer && FTok.Int >= 0 && FTok.Text.size() <= 10 &&
                  FTok.Text[0] != '$') {
                FSink.SetElement(FTok.Text);
                Next();
              } else {
                // A number that does not qualify, such as -1 or $10, fails here with the message
                // for a set element.
                FSink.SetElement(Symbol("a set element"));
              }
              if (IsChar(']')) break;
              // After a comma the loop demands another element, so "[a, ]" is an error while "[]"
              // is an empty set.
              ExpectChar(',');
            }
          }
          Next();
          FSink.EndSet();
        } else if (IsChar('(')) {
          Enter();
          Next();
          FSink.BeginList(line);
          while (!IsChar(')')) {
            if (FTok.Kind == TTok::End) Expected("a list element or ')'");
            // Elements follow each other with no separator but white space, and each may itself be
            // a list or a collection.
            Value();
          }
          Next();
          --FDepth;
          FSink.EndList();
        } else if (IsChar('<')) {
          Enter();
          Next();
          FSink.BeginCollection(line);
          while (!IsChar('>')) {
            if (!IsSymbol("item")) Expected("'item' or '>'");
            Next();
            bool hasOrder = false;
            TValue order;
            if (IsChar('[')) {
              Next();
              // Held to 32 bits because the binary parser takes no Int64 as an item's order.
              if (FTok.Kind != TTok::Integer || FTok.Int < INT32_MIN || FTok.Int > INT32_MAX)
                Expected("the item's order (an integer)");
              hasOrder = true;
              order = IntegerValue(FTok.Int);
              order.Where = FTok.Line;
              Next();
              ExpectChar(']');
            }
            FSink.BeginItem(hasOrder, order);
            while (!IsSymbol("end")) {
              if (FTok.Kind == TTok::End) Expected("a property or 'end'");
              Property();
            }
            Next();
            FSink.EndItem();
          }
          Next();
          --FDepth;
          FSink.EndCollection();
        } else {
          Expected("a property value");
        }
        // The containers have sent their own events, so the Scalar below must not run for them.
        return;
      case TTok::End:
        // Expected throws, so control does not go on to the code below.
        Expected("a property value");
    }
    v.Where = line;
    FSink.Scalar(v);
  }

  const char* FData;
  std::size_t FSize;
  TFormSink& FSink;
  std::size_t FPos = 0;
  std::size_t FTokenEnd = 0;
  // Offset just past the last "end" read so far, with a byte order mark counted in.
  std::size_t FEndOfForm = 0;
  std::int64_t FLine = 1;
  int FDepth = 0;
  TToken FTok;
};

}  // namespace

std::size_t ParseText(const char* Data, std::size_t Size, TFormSink& Sink) {
  TTextParser parser(Data, Size, Sink);
  parser.Form();
  return parser.EndOfForm();
}

// The returned writer refers to Out and its buffer, so Out must live longer than the writer.
std::unique_ptr<TFormWriter> TextWriter(TFormOutput& Out) {
  return std::make_unique<TTextWriter>(Out);
}

}  // namespace tsha::form
