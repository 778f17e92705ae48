// The text format: "object Name: TClass", properties as "Name = value", "end".
#include <charconv>
#include <cstring>
#include <limits>

#include "float_layout.h"
#include "form_tree.h"
#include "tsha/platform/component.h"

namespace tsha::form {

namespace {

// Converts a form tree to its text notation and back. The writing half walks a TObject recursively
// and appends to a single string, with a nesting counter supplying the indentation. The reading
// half is a recursive descent parser over a byte buffer that holds one token at a time: each
// grammar method starts on its first token and leaves the current token just past what it
// consumed. The halves share no state, only the notation, in which spelling carries a value's
// type, so a change to how one side spells or reads a value needs its counterpart in the other.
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
    // The high bits of the lead byte give the sequence length. Continuation bytes (0x80 to 0xBF)
    // and bytes from 0xF8 up match no case and get 0, which marks them invalid.
    std::size_t len = b < 0x80         ? 1
                      : (b >> 5) == 6  ? 2
                      : (b >> 4) == 14 ? 3
                      : (b >> 3) == 30 ? 4
                                       : 0;
    std::uint32_t cp = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
    // The length check comes first and ok is tested before each p[i + k], so a sequence cut off by
    // the end of the string is rejected without reading past it.
    bool ok = len != 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) {
      ok = (p[i + k] & 0xC0) == 0x80;
      cp = cp << 6 | (p[i + k] & 0x3F);
    }
    // Smallest code point that needs each length, indexed by len. It rejects overlong forms: C0 80
    // decodes to 0, below 0x80, so it comes out as the two units 0xC0 and 0x80.
    static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    ok = ok && cp >= kMin[len] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    if (!ok) {
      out += static_cast<char16_t>(b);
      // Only the one byte is consumed, so a valid sequence starting at the very next byte is still
      // recognised.
      ++i;
      continue;
    }
    // Code points past 0xFFFF become a surrogate pair. U+1F600 leaves 0xF600 after the
    // subtraction; its high bits 0x3D give 0xD83D and its low ten bits 0x200 give 0xDE00.
    if (cp >= 0x10000) {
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

// FNesting is the indentation level in steps of two spaces. Methods that raise it lower it again
// before returning, so a value can be written at whatever depth its caller has reached. Out holds
// a partial form if Float throws.
class TTextWriter {
 public:
  std::string Out;

  void Object(const TObject& o) {
    Indent();
    // One keyword is written per object, so ffInherited wins when both bits are set.
    if ((o.Flags & ffInherited) != 0)
      Out += "inherited ";
    else if ((o.Flags & ffInline) != 0)
      Out += "inline ";
    else
      Out += "object ";
    if (!o.Name.empty()) Out += o.Name + ": ";
    Out += o.ClassName;
    if ((o.Flags & ffChildPos) != 0) Out += " [" + std::to_string(o.ChildPos) + "]";
    Out += '\n';
    ++FNesting;
    // Properties must come before children: the parser accepts no property once the first nested
    // object has started.
    for (const TProperty& p : o.Properties) Property(p);
    for (const TObject& c : o.Children) Object(c);
    --FNesting;
    Indent();
    Out += "end\n";
  }

 private:
  void Indent() { Out.append(2 * static_cast<std::size_t>(FNesting), ' '); }
  void NewLine() {
    Out += '\n';
    Indent();
  }
  void Property(const TProperty& p) {
    Indent();
    Out += p.Name + " = ";
    Value(p.Value);
    Out += '\n';
  }

  static std::vector<std::uint32_t> Units(const AnsiString& s) {
    std::vector<std::uint32_t> u;
    // Going through unsigned char keeps bytes from 0x80 up positive where char is signed: 0xE9
    // becomes 233 and is written as #233, not as a huge sign-extended number.
    for (const char c : s) u.push_back(static_cast<unsigned char>(c));
    return u;
  }
  static std::vector<std::uint32_t> Units(const std::u16string& s) {
    // Surrogates are not joined here, so a pair goes out as two separate # codes.
    return std::vector<std::uint32_t>(s.begin(), s.end());
  }

  static bool Printable(std::uint32_t u) { return u >= 32 && u <= 126; }

  // Printable runs quoted (a quote doubled), every other unit as #code; a
  // string longer than a line starts on its own line and breaks with " +".
  void Quoted(const std::vector<std::uint32_t>& s) {
    const std::size_t len = s.size();
    if (len == 0) {
      Out += "''";
      return;
    }
    // Raised before the first possible NewLine, so that the opening line and each continuation sit
    // one level deeper than the property.
    ++FNesting;
    if (len > kLineLength) NewLine();
    std::size_t i = 0;
    // Index of the first unit on the current line. The limit counts units of the string, not
    // characters written, so doubled quotes and # codes can make a line longer than 64 characters.
    std::size_t lineStart = 0;
    do {
      bool lineBreak = false;
      const auto unit = static_cast<std::uint32_t>(s[i]);
      // Runs and codes follow each other with nothing between them: a, line feed, b is written as
      // 'a'#10'b', which the lexer reads as one string token.
      if (Printable(unit)) {
        Out += '\'';
        do {
          const char c = static_cast<char>(s[i]);
          Out += c;
          if (c == '\'') Out += c;
          ++i;
        } while (i < len && Printable(static_cast<std::uint32_t>(s[i])) &&
                 i - lineStart < kLineLength);
        Out += '\'';
      } else {
        Out += '#' + std::to_string(unit);
        ++i;
      }
      if (i - lineStart >= kLineLength) lineBreak = true;
      // The break needs more units to come, since a trailing " +" would demand another string. 130
      // printable units give lines of 64, 64 and 2; exactly 64 units stay on the property's line
      // with no break.
      if (lineBreak && i < len) {
        Out += " +";
        NewLine();
        lineStart = i;
      }
    } while (i < len);
    --FNesting;
  }

  void Binary(const AnsiString& data) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    Out += '{';
    ++FNesting;
    // 31 bytes stay on the property's line as {...}, while 40 bytes give two lines of 32 and 8
    // bytes. Empty data is written as {}.
    const bool multiLine = data.size() >= kBytesPerLine;
    for (std::size_t i = 0; i < data.size(); i += kBytesPerLine) {
      if (multiLine) NewLine();
      for (std::size_t k = i; k < std::min(data.size(), i + kBytesPerLine); ++k) {
        const auto b = static_cast<std::uint8_t>(data[k]);
        Out += kHex[b >> 4];
        Out += kHex[b & 15];
      }
    }
    --FNesting;
    Out += '}';
  }

  // Written so that it reads back as the same type: an Extended value always
  // has a point or an exponent ("2.0"), the others their letter.
  static std::string Float(const TValue& v, bool valid, const TExactFloat& x, TFloatKind kind,
                           const char* suffix) {
    if (!valid)
      throw EReadError("Cannot write the " + std::string(ValueTypeName(v.Type)) + " value " +
                       Place(TSource::Binary, v.Where) + " as text: it is not a finite number");
    std::string text = FloatToText(x, kind);
    // A suffix is enough to make the lexer see a float, so "2s" needs no point. Without suffix or
    // point, "2" would be read back as an integer.
    if (*suffix != 0) return text + suffix;
    if (text.find_first_of(".E") == std::string::npos) text += ".0";
    return text;
  }

  void Value(const TValue& v) {
    switch (v.Type) {
      case vaList:
        Out += '(';
        ++FNesting;
        for (const TValue& e : v.List) {
          NewLine();
          Value(e);
        }
        --FNesting;
        Out += ')';
        break;
      case vaInt8:
      case vaInt16:
      case vaInt32:
      case vaInt64:
        // The stored width is not written; the parser picks a type from the number alone, so an
        // Int32 holding 5 need not come back as an Int32.
        Out += std::to_string(v.Int);
        break;
      case vaExtended: {
        TExactFloat x;
        // Float takes x by reference, so it sees the decoded number: DecodeExtended has filled x
        // by the time the body runs, whatever order the arguments are evaluated in.
        Out += Float(v, DecodeExtended(v.Extended, x), x, TFloatKind::Extended, "");
        break;
      }
      case vaSingle: {
        TExactFloat x;
        Out += Float(v, DecodeSingle(v.SingleBits, x), x, TFloatKind::Single, "s");
        break;
      }
      case vaCurrency:
        // The platform writes a currency as its scaled integer, then 'c'.
        Out += std::to_string(v.Int) + "c";
        break;
      case vaDate: {
        TExactFloat x;
        Out += Float(v, DecodeDouble(v.DateBits, x), x, TFloatKind::Double, "d");
        break;
      }
      case vaString:
      case vaLString:
        Quoted(Units(v.Bytes));
        break;
      case vaWString:
        Quoted(Units(v.Wide));
        break;
      case vaUTF8String:
        // Decoded to units first, so the two bytes C3 A9 are written as the single code #233
        // rather than #195#169.
        Quoted(Units(Utf8ToUnits(v.Bytes)));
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
      case vaSet:
        Out += '[';
        for (std::size_t i = 0; i < v.Set.size(); ++i) Out += (i > 0 ? ", " : "") + v.Set[i];
        Out += ']';
        break;
      case vaCollection:
        Out += '<';
        ++FNesting;
        for (const TItem& item : v.Items) {
          NewLine();
          Out += "item";
          if (item.HasOrder) {
            Out += " [";
            Value(item.Order);
            Out += ']';
          }
          Out += '\n';
          ++FNesting;
          for (const TProperty& p : item.Properties) Property(p);
          --FNesting;
          Indent();
          // No newline here: the next item begins with its own NewLine, and after the last one '>'
          // follows directly, giving "end>".
          Out += "end";
        }
        --FNesting;
        Out += '>';
        break;
    }
  }

  int FNesting = 0;
};

// ---- Reading ----------------------------------------------------------------------

enum class TTok : std::uint8_t { End, Symbol, String, Integer, Float, Binary, Char };

// Kind decides which of the other fields mean anything. Next starts each token from a fresh
// TToken, so nothing carries over from the one before.
struct TToken {
  TTok Kind = TTok::End;
  std::string Text;                  // symbol, number text, or the character
  std::vector<std::uint32_t> Units;  // string units
  AnsiString Data;                   // binary bytes
  std::int64_t Int = 0;
  char Suffix = 0;  // float: 's', 'c', 'd' or 0
  std::int64_t Line = 1;
};

// The text is not copied, so the buffer must outlive the parser. Errors leave by exception with
// the position and depth wherever they were; a parser that has thrown is not meant to be resumed.
class TTextParser {
 public:
  TTextParser(const char* Data, std::size_t Size) : FData(Data), FSize(Size) {
    // A UTF-8 byte order mark is not part of the form.
    if (FSize >= 3 && std::memcmp(FData, "\xEF\xBB\xBF", 3) == 0) FPos = 3;
    // Loads the first token, which the grammar methods expect to find in FTok.
    Next();
  }

  TObject Form() { return Object(); }
  // Just past the final "end".
  std::size_t EndOfForm() const { return FEndOfForm; }

 private:
  // ---- Lexer ----

  [[noreturn]] void Fail(std::int64_t Line, const std::string& What) const {
    throw EParserError("Invalid text form " + Place(TSource::Text, Line) + ": " + What);
  }
  [[noreturn]] void Expected(const std::string& What) const {
    // Uses the token's own starting line, because FLine may have moved on while binary data
    // spanning several lines was read.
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
    // The cast keeps byte values in 0 to 255, so a 0xFF byte in the text cannot be mistaken for
    // -1, the end marker.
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
      // A CR counts the line at once, and an LF right after it is skipped: "\r\n" adds one line,
      // "\n\n" adds two.
      if (FData[FPos] == '\r' || (FData[FPos] == '\n' && (FPos == 0 || FData[FPos - 1] != '\r')))
        ++FLine;
      ++FPos;
    }
  }

  // The first byte selects the kind of token, and FPos ends up just past it. At the end of the
  // text further calls keep giving End. A '-' starts a number only if a digit follows; otherwise
  // it is a plain Char.
  void Next() {
    SkipSpace();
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
    // Taken before any following white space is skipped, so it marks the exact end of the token.
    FTokenEnd = FPos;
  }

  void LexString() {
    FTok.Kind = TTok::String;
    // Each pass takes one quoted run or one # code, and the token ends at the first byte that
    // starts neither. White space therefore ends it, and longer strings are joined with '+' in
    // Value.
    for (;;) {
      const int c = Peek();
      if (c == '\'') {
        ++FPos;
        for (;;) {
          const int d = Peek();
          if (d < 0 || d == '\n' || d == '\r') Fail(FLine, "unterminated string");
          ++FPos;
          if (d == '\'') {
            // A quote followed by another stands for one quote character, so 'It''s' yields It's;
            // a quote followed by anything else closes the run.
            if (Peek() != '\'') break;
            ++FPos;
          }
          FTok.Units.push_back(static_cast<std::uint32_t>(d));
        }
      } else if (c == '#') {
        ++FPos;
        std::uint32_t code = 0;
        std::size_t digits = 0;
        const bool hex = Peek() == '$';
        if (hex) ++FPos;
        while (hex ? IsHex(Peek()) : IsDigit(Peek())) {
          const int d = Peek();
          const std::uint32_t v = IsDigit(d) ? static_cast<std::uint32_t>(d - '0')
                                             : static_cast<std::uint32_t>((d | 0x20) - 'a' + 10);
          code = code * (hex ? 16 : 10) + v;
          // Checked after every digit, so code is at most 65535 before the next multiplication and
          // cannot wrap.
          if (code > 0xFFFF) Fail(FLine, "character code past 65535 in a string");
          ++FPos;
          ++digits;
        }
        if (digits == 0) Fail(FLine, "expected a character code after '#'");
        FTok.Units.push_back(code);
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
        // The top four bits must be clear before the shift, or they would be lost. Sixteen
        // significant digits fit, and $FFFFFFFFFFFFFFFF becomes -1 in the signed Int.
        if (v >> 60 != 0) Fail(FLine, "hexadecimal number out of range");
        v = v << 4 | static_cast<std::uint64_t>(IsDigit(d) ? d - '0' : (d | 0x20) - 'a' + 10);
        ++FPos;
        ++digits;
      }
      if (digits == 0) Fail(FLine, "expected hexadecimal digits after '$'");
      FTok.Kind = TTok::Integer;
      FTok.Int = static_cast<std::int64_t>(v);
      FTok.Text.assign(FData + start, FPos - start);
      return;
    }
    if (Peek() == '-') ++FPos;
    bool isFloat = false;
    while (IsDigit(Peek())) ++FPos;
    // The point belongs to the number only when a digit follows; in "1." it is left to become a
    // Char token.
    if (Peek() == '.' && IsDigit(Peek(1))) {
      isFloat = true;
      ++FPos;
      while (IsDigit(Peek())) ++FPos;
    }
    if ((Peek() == 'e' || Peek() == 'E') &&
        (IsDigit(Peek(1)) || ((Peek(1) == '-' || Peek(1) == '+') && IsDigit(Peek(2))))) {
      isFloat = true;
      // Steps over the 'e' and the sign or first digit after it; the condition has ensured that at
      // least one digit is present.
      FPos += 2;
      while (IsDigit(Peek())) ++FPos;
    }
    // Text is cut before the suffix is looked at, so Number gets digits without the letter.
    FTok.Text.assign(FData + start, FPos - start);
    const int s = Peek() | 0x20;
    // The letter must stand alone: "2s" is a float, but "2sx" is the integer 2 followed by the
    // symbol sx.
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

  void LexBinary() {
    ++FPos;  // '{'
    FTok.Kind = TTok::Binary;
    // Kept so that unclosed data is reported where it opens, not at the end of the text.
    const std::int64_t startLine = FLine;
    // The first digit of a byte while its second is awaited, -1 when none is pending. Space is
    // skipped before every digit, so even "4 1" makes the byte 0x41.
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
      const int v = IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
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

  // ---- Grammar ----

  bool IsSymbol(const char* Word) const {
    return FTok.Kind == TTok::Symbol && SameText(FTok.Text, Word);
  }
  bool IsChar(char C) const { return FTok.Kind == TTok::Char && FTok.Text[0] == C; }
  void ExpectChar(char C) {
    if (!IsChar(C)) Expected(std::string("'") + C + "'");
    Next();
  }
  std::string Symbol(const char* What) {
    if (FTok.Kind != TTok::Symbol) Expected(What);
    // Copied out because Next replaces FTok.
    std::string s = FTok.Text;
    Next();
    return s;
  }
  // Joins tokens, not characters, so "Font . Name" gives Font.Name just as the unspaced form does.
  std::string DottedSymbol(const char* What) {
    std::string s = Symbol(What);
    while (IsChar('.')) {
      Next();
      s += "." + Symbol(What);
    }
    return s;
  }
  // Objects, lists and collections share this count, which bounds the recursion of Object and
  // Value. Each successful Enter must be matched by a --FDepth at the end of the construct.
  void Enter() {
    if (++FDepth > kMaxFormNesting)
      Fail(FTok.Line, "nesting deeper than " + std::to_string(kMaxFormNesting) + " levels");
  }
  bool AtObjectStart() const {
    return IsSymbol("object") || IsSymbol("inherited") || IsSymbol("inline");
  }

  TObject Object() {
    TObject o;
    o.Where = FTok.Line;
    Enter();
    if (IsSymbol("inherited"))
      o.Flags = ffInherited;
    else if (IsSymbol("inline"))
      o.Flags = ffInline;
    else if (!IsSymbol("object"))
      Expected("'object', 'inherited' or 'inline'");
    Next();
    // Whether the first symbol is a name or a class is known only after the next token. "object A:
    // TB" moves A to Name and reads TB as the class; "object TB" leaves Name empty.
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
    while (!IsSymbol("end") && !AtObjectStart()) {
      if (FTok.Kind == TTok::End) Expected("a property, an object or 'end'");
      o.Properties.push_back(Property());
    }
    while (!IsSymbol("end")) {
      if (!AtObjectStart()) Expected("an object or 'end'");
      o.Children.push_back(Object());
    }
    --FDepth;
    // Must precede Next, which overwrites FTokenEnd with the end of the following token. Nested
    // objects set it too, but the outermost one finishes last.
    FEndOfForm = FTokenEnd;
    Next();
    return o;
  }

  TProperty Property() {
    TProperty p;
    p.Where = FTok.Line;
    p.Name = DottedSymbol("a property name");
    ExpectChar('=');
    p.Value = Value();
    return p;
  }

  TValue StringFromUnits(const std::vector<std::uint32_t>& units) {
    bool wide = false;
    // One unit past 255 makes the whole string wide. 'a'#233 stays a string of two bytes, while
    // 'a'#8364 becomes a WString of two units.
    for (const std::uint32_t u : units) wide = wide || u > 255;
    TValue v;
    if (wide) {
      v.Type = vaWString;
      for (const std::uint32_t u : units) v.Wide += static_cast<char16_t>(u);
      return v;
    }
    AnsiString s;
    for (const std::uint32_t u : units) s += static_cast<char>(u);
    return StringValue(s);
  }

  TValue Number() {
    TValue v;
    // A reference into the current token, so the caller may call Next only after Number has
    // returned.
    const std::string& text = FTok.Text;
    const char* first = text.data();
    const char* last = first + text.size();
    const auto outOfRange = [&] { Fail(FTok.Line, "number out of range: " + text); };
    TExactFloat x;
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

  TValue Value() {
    TValue v;
    // Saved before any token is consumed, so that a value spanning several lines is placed at its
    // first.
    const std::int64_t line = FTok.Line;
    switch (FTok.Kind) {
      case TTok::Symbol:
        v = IdentValue(DottedSymbol("an identifier"));
        break;
      case TTok::String: {
        std::vector<std::uint32_t> units;
        for (;;) {
          // All pieces are gathered before the type is chosen, so a wide character in a later
          // piece also widens the earlier ones.
          units.insert(units.end(), FTok.Units.begin(), FTok.Units.end());
          Next();
          if (!IsChar('+')) break;
          Next();
          if (FTok.Kind != TTok::String) Expected("a string after '+'");
        }
        v = StringFromUnits(units);
        break;
      }
      case TTok::Integer:
        v = IntegerValue(FTok.Int);
        Next();
        break;
      case TTok::Float:
        v = Number();
        Next();
        break;
      case TTok::Binary:
        v.Type = vaBinary;
        v.Bytes = FTok.Data;
        Next();
        break;
      case TTok::Char:
        if (IsChar('[')) {
          Next();
          v.Type = vaSet;
          if (!IsChar(']')) {
            for (;;) {
              // A set of integers stores its elements as decimal numbers.
              if (FTok.Kind == TTok::Integer && FTok.Int >= 0 && FTok.Text.size() <= 10 &&
                  FTok.Text[0] != '$') {
                v.Set.push_back(FTok.Text);
                Next();
              } else {
                // After '[' or ',' an element is required, so "[]" is an empty set but "[a,]" is
                // an error.
                v.Set.push_back(Symbol("a set element"));
              }
              if (IsChar(']')) break;
              ExpectChar(',');
            }
          }
          Next();
        } else if (IsChar('(')) {
          Enter();
          Next();
          v.Type = vaList;
          // Elements are separated by white space alone: (1 2 3) holds three values. Each Value
          // call consumes at least one token or throws, so the loop ends.
          while (!IsChar(')')) {
            if (FTok.Kind == TTok::End) Expected("a list element or ')'");
            v.List.push_back(Value());
          }
          Next();
          --FDepth;
        } else if (IsChar('<')) {
          Enter();
          Next();
          v.Type = vaCollection;
          while (!IsChar('>')) {
            if (!IsSymbol("item")) Expected("'item' or '>'");
            Next();
            TItem item;
            if (IsChar('[')) {
              Next();
              if (FTok.Kind != TTok::Integer || FTok.Int < INT32_MIN || FTok.Int > INT32_MAX)
                Expected("the item's order (an integer)");
              item.HasOrder = true;
              item.Order = IntegerValue(FTok.Int);
              Next();
              ExpectChar(']');
            }
            // An item holds only properties; its 'end' closes the item, not the enclosing object.
            while (!IsSymbol("end")) {
              if (FTok.Kind == TTok::End) Expected("a property or 'end'");
              item.Properties.push_back(Property());
            }
            Next();
            v.Items.push_back(std::move(item));
          }
          Next();
          --FDepth;
        } else {
          Expected("a property value");
        }
        break;
      case TTok::End:
        Expected("a property value");
    }
    // Set last because several cases assign a whole new value to v, which would wipe an earlier
    // Where.
    v.Where = line;
    return v;
  }

  const char* FData;
  std::size_t FSize;
  std::size_t FPos = 0;
  std::size_t FTokenEnd = 0;
  std::size_t FEndOfForm = 0;
  std::int64_t FLine = 1;
  int FDepth = 0;
  TToken FTok;
};

}  // namespace

std::string WriteText(const TObject& Root) {
  TTextWriter w;
  w.Object(Root);
  return w.Out;
}

TObject ParseText(const char* Data, std::size_t Size, std::size_t& Used) {
  TTextParser parser(Data, Size);
  TObject root = parser.Form();
  // Counted from Data, so a byte order mark is included and anything after the final "end" is not:
  // "object A: TB", a newline, "end" and a newline make 17 bytes, of which Used is 16. When
  // parsing throws, Used keeps its old value.
  Used = parser.EndOfForm();
  return root;
}

}  // namespace tsha::form
