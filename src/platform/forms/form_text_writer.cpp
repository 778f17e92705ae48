// The text form's writer: "object Name: TClass", properties as
// "Name = value", "end", indented two spaces a level.
#include <algorithm>
#include <string>
#include <vector>

#include "float_layout.h"
#include "form_events.h"

namespace tsha::form {

namespace {

// Counts units of the source string, so doubled quotes, #codes and the indentation can make the
// written line longer than this.
constexpr std::size_t kLineLength = 64;    // characters of a string per line
constexpr std::size_t kBytesPerLine = 32;  // bytes of binary data per line

// UTF-16 units of UTF-8 bytes; a byte that starts no valid sequence stands for itself.
std::u16string Utf8ToUnits(const AnsiString& S) {
  std::u16string out;
  const auto* p = reinterpret_cast<const std::uint8_t*>(S.data());
  const std::size_t n = S.size();
  for (std::size_t i = 0; i < n;) {
    const std::uint8_t b = p[i];
    std::size_t len = b < 0x80         ? 1
                      : (b >> 5) == 6  ? 2
                      : (b >> 4) == 14 ? 3
                      : (b >> 3) == 30 ? 4
                                       : 0;
    // The payload bits of the lead byte. For C3 A9 they are 3, and the loop below makes 3 << 6 |
    // 0x29 = 0xE9.
    std::uint32_t cp = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
    bool ok = len != 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) {
      ok = (p[i + k] & 0xC0) == 0x80;
      cp = cp << 6 | (p[i + k] & 0x3F);
    }
    // Indexed by sequence length: the smallest code point that needs that many bytes, so an
    // overlong form such as C0 80 is refused. Encoded surrogates are refused too, and only the
    // lead byte is then copied before decoding resumes at the next one.
    static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    ok = ok && cp >= kMin[len] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    if (!ok) {
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    // Above the 16-bit range a code point becomes a surrogate pair: U+1F600 leaves 0xF600, which
    // gives D83D DE00.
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

class TTextWriter : public TFormWriter {
 public:
  explicit TTextWriter(TFormOutput& Output) : FOutput(Output), Out(Output.Buffer) {}

  // If both flags are set, "inherited" wins over "inline". A child named Button1 of class TButton
  // at position 2 gives "object Button1: TButton [2]"; without a name the line goes straight to
  // the class.
  void BeginObject(const TObjectHeader& o) override {
    FOutput.Spill();
    Indent();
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
  }
  void EndObject() override {
    End();
    Out += '\n';
  }
  // Leaves the line open and records that on FOpen. The one value that must follow, scalar, set,
  // list or collection, ends the line through EndValue.
  void Property(const AnsiString& Name, std::int64_t) override {
    FOutput.Spill();
    Indent();
    Out += Name + " = ";
    FOpen.push_back(TOpen::Property);
  }
  void Scalar(const TValue& v) override {
    FOutput.Spill();
    StartValue();
    Value(v);
    EndValue();
  }
  void BeginList(std::int64_t) override { Open('(', TOpen::List); }
  void EndList() override { Close(')'); }
  // A set stays on one line and pushes nothing on FOpen, because its elements come through
  // SetElement and not Scalar. One flag is enough for the commas, since elements are plain text
  // and sets do not nest.
  void BeginSet(std::int64_t) override {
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
  void BeginCollection(std::int64_t) override { Open('<', TOpen::Collection); }
  // Starts with a line break because neither the "<" nor the "end" of the item before it has
  // written one. EndItem likewise adds none, so the last item closes as "end>".
  void BeginItem(bool HasOrder, const TValue& Order) override {
    FOutput.Spill();
    NewLine();
    Out += "item";
    if (HasOrder) {
      Out += " [";
      // Calls Value directly: StartValue and EndValue would treat the order as a property's or a
      // list's value.
      Value(Order);
      Out += ']';
    }
    Out += '\n';
    ++FNesting;
  }
  void EndItem() override { End(); }
  void EndCollection() override { Close('>'); }
  void Finish() override { FOutput.Flush(); }

 private:
  // What a value is written into: a property's line, or a list.
  enum class TOpen : std::uint8_t { Property, List, Collection };

  // Values in a list each take a new line; a property's value stays behind its "Name = ".
  void StartValue() {
    if (!FOpen.empty() && FOpen.back() == TOpen::List) NewLine();
  }
  // A list's or a collection's brackets: what is inside is indented a level.
  void Open(char Bracket, TOpen What) {
    StartValue();
    Out += Bracket;
    ++FNesting;
    FOpen.push_back(What);
  }
  void Close(char Bracket) {
    // The bracket's own entry must go first, so that EndValue sees what holds the list. If that is
    // a property its line ends here; if it is an outer list, nothing is added.
    FOpen.pop_back();
    --FNesting;
    Out += Bracket;
    EndValue();
  }
  void EndValue() {
    if (!FOpen.empty() && FOpen.back() == TOpen::Property) {
      FOpen.pop_back();
      Out += '\n';
    }
  }
  // The "end" of an object or an item, at the level it opened on.
  void End() {
    // Lowered before indenting, so "end" lines up with its opening line. The buffer must already
    // be at the start of a line.
    --FNesting;
    Indent();
    Out += "end";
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
    const auto unitAt = [&](std::size_t i) {
      // Through unsigned char, so that byte E9 gives #233 and not a sign-extended number.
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
    // Continuation lines sit one level deeper than the property they belong to.
    ++FNesting;
    if (len > kLineLength) NewLine();
    std::size_t i = 0;
    std::size_t lineStart = 0;
    do {
      const std::uint32_t unit = unitAt(i);
      if (Printable(unit)) {
        Out += '\'';
        // Ends a run at an unprintable unit, the end of the string or a full line. A string of 100
        // letters is written as 64, then " +" and a new line, then 36; one of exactly 64 stays on
        // the property's line.
        do {
          const char c = static_cast<char>(unitAt(i));
          Out += c;
          if (c == '\'') Out += c;
          ++i;
        } while (i < len && Printable(unitAt(i)) && i - lineStart < kLineLength);
        Out += '\'';
      } else {
        Out += '#' + std::to_string(unit);
        ++i;
      }
      if (i - lineStart >= kLineLength && i < len) {
        Out += " +";
        NewLine();
        lineStart = i;
        FOutput.Spill();
      }
    } while (i < len);
    --FNesting;
  }

  // Under 32 bytes the digits stay on the current line, as in {01ABFF}. From 32 on, each row
  // starts a new line: 40 bytes give rows of 64 and 16 digits, with the brace right after the last
  // digit.
  void Binary(const AnsiString& data) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    Out += '{';
    ++FNesting;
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
    if (!valid)
      throw EReadError("Cannot write the " + std::string(ValueTypeName(v.Type)) + " value " +
                       Place(TSource::Binary, v.Where) + " as text: it is not a finite number");
    std::string text = FloatToText(x, kind);
    if (*suffix != 0) return text + suffix;
    // Turns "2" into "2.0", which would otherwise look like an integer. Suffixed kinds have
    // returned above.
    if (text.find_first_of(".E") == std::string::npos) text += ".0";
    return text;
  }

  void Value(const TValue& v) {
    // Float takes x by reference, so it sees what the decoder stored whatever the order in which
    // the arguments are evaluated.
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
        // Decoded first, so that C3 A9 is written as the single code #233 and not as #195#169.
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
  int FNesting = 0;
  // Innermost last. A property's entry lasts until its value ends, a bracket's until Close.
  std::vector<TOpen> FOpen;
  bool FFirstElement = false;
};

}  // namespace

// The writer keeps a reference to Out and appends straight to its Buffer, so Out must outlive it.
std::unique_ptr<TFormWriter> TextWriter(TFormOutput& Out) {
  return std::make_unique<TTextWriter>(Out);
}

}  // namespace tsha::form
