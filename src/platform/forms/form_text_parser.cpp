// The text form's grammar: an object is a header, its properties, its
// children and "end"; a property is a name, '=' and one value.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <new>

#include "float_layout.h"
#include "form_events.h"
#include "form_text_lexer.h"
#include "tsha/platform/filer.h"

namespace tsha::form {

namespace {

// Recursive descent with one token of lookahead: on entry to a grammar method FTok is the first
// token of its construct, on return the first token after it. Nothing is built in memory; each
// piece goes to FSink in the order of the text, with Begin and End calls around nested parts. An
// error leaves by exception, so the sink may have seen a Begin without its End.
class TTextParser : TTextLexer {
 public:
  TTextParser(const TFormBytes& Form, TFormSink& Sink)
      : TTextLexer(reinterpret_cast<const char*>(Form.Data), Form.Size), FSink(Sink) {}

  void Form() {
    try {
      // Loads the first token, which the grammar methods expect to find in FTok.
      Next();
      Object();
    } catch (const std::bad_alloc&) {
      throw EReadError("Out of memory reading the form " + Place(TSource::Text, FLine));
    }
  }
  // Just past the final "end".
  std::size_t EndOfForm() const { return FEndOfForm; }

 private:
  // ---- Symbols ----

  bool IsSymbol(const char* Word) const {
    // Keywords are plain symbols to the lexer and are told apart only where the grammar asks, so
    // "end" can be an identifier value but not a property name.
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
    // Copied before Next, which resets FTok.
    std::string s = FTok.Text;
    Next();
    return s;
  }
  // A name the binary format can hold in its length byte.
  std::string DottedSymbol(const char* What) {
    const std::int64_t line = FTok.Line;
    std::string s = Symbol(What);
    while (IsChar('.')) {
      Next();
      s += '.';
      s += Symbol(What);
    }
    // The parts passed one by one, but the joined name must fit too: 200 and 100 bytes with a dot
    // make 301 and fail. The saved line is that of the first part, since FTok has moved on.
    CheckNameLength(line, s.size());
    return s;
  }
  // The binary format keeps a name's length in one byte.
  void CheckNameLength(std::int64_t Line, std::size_t Size) const {
    if (Size > 255) Fail(Line, "a name of " + std::to_string(Size) + " bytes, longer than 255");
  }
  // An integer in brackets, at its own line: a child position or an item's order.
  TValue BracketedInteger(std::int64_t Min, std::int64_t Max, const char* What) {
    // Steps over the '[', which the caller has already seen.
    Next();
    if (FTok.Kind != TTok::Integer || FTok.Int < Min || FTok.Int > Max) Expected(What);
    TValue v = IntegerValue(FTok.Int);
    v.Where = FTok.Line;
    Next();
    ExpectChar(']');
    return v;
  }
  void Enter() {
    // Objects, lists and collections share this count, which bounds the recursion. Each caller
    // lowers FDepth again once its closing token is reached.
    if (++FDepth > kMaxFormNesting)
      Fail(FTok.Line, "nesting deeper than " + std::to_string(kMaxFormNesting) + " levels");
  }

  // ---- Objects and properties ----

  bool AtObjectStart() const {
    return IsSymbol("object") || IsSymbol("inherited") || IsSymbol("inline");
  }

  // "object Name: TClass [3]": the name and the position are optional.
  TObjectHeader ObjectHeader() {
    TObjectHeader o;
    o.Where = FTok.Line;
    if (IsSymbol("inherited"))
      o.Flags = ffInherited;
    else if (IsSymbol("inline"))
      o.Flags = ffInline;
    else if (!IsSymbol("object"))
      Expected("'object', 'inherited' or 'inline'");
    Next();
    o.ClassName = Symbol("a component name or class name");
    if (IsChar(':')) {
      Next();
      // The first symbol was taken for the class; a colon shows it was the name. "object TPanel"
      // has only a class, "object Box: TPanel" has both.
      o.Name = o.ClassName;
      o.ClassName = Symbol("a class name");
    }
    if (IsChar('[')) {
      o.ChildPos = BracketedInteger(INT64_MIN, INT64_MAX, "the child position (an integer)").Int;
      o.Flags |= ffChildPos;
    }
    return o;
  }

  void Object() {
    Enter();
    FSink.BeginObject(ObjectHeader());
    // Properties come before children: after the first child object, only further objects or "end"
    // are accepted.
    while (!IsSymbol("end") && !AtObjectStart()) {
      if (FTok.Kind == TTok::End) Expected("a property, an object or 'end'");
      Property();
    }
    while (!IsSymbol("end")) {
      if (!AtObjectStart()) Expected("an object or 'end'");
      Object();
    }
    --FDepth;
    // Must precede Next, which moves FTokenEnd on. Nested objects set it as well; the outermost
    // one ends last, so its value stays.
    FEndOfForm = FTokenEnd;
    Next();
    FSink.EndObject();
  }

  void Property() {
    const std::int64_t line = FTok.Line;
    const std::string name = DottedSymbol("a property name");
    ExpectChar('=');
    // The name goes out before its value is parsed, so the sink gets the value's calls right after
    // it.
    FSink.Property(name, line);
    Value();
  }

  // ---- Values ----

  void Value() {
    // Kept now because reading the value moves FTok on, and joined strings can run over several
    // lines.
    const std::int64_t line = FTok.Line;
    if (FTok.Kind == TTok::Char) {
      if (IsChar('['))
        Set(line);
      else if (IsChar('('))
        List(line);
      else if (IsChar('<'))
        Collection(line);
      else
        Expected("a property value");
      return;
    }
    TValue v = Scalar();
    v.Where = line;
    FSink.Scalar(v);
  }

  // A value that holds no others.
  TValue Scalar() {
    TValue v;
    switch (FTok.Kind) {
      case TTok::Symbol:
        // Identifiers and strings return directly, having already moved past their tokens; the
        // other kinds share the Next below the switch.
        return IdentValue(DottedSymbol("an identifier"));
      case TTok::String:
        return String();
      case TTok::Integer:
        v = IntegerValue(FTok.Int);
        break;
      case TTok::Float:
        v = Number();
        break;
      case TTok::Binary:
        v.Type = vaBinary;
        v.Bytes = std::move(FTok.Data);
        break;
      case TTok::Char:
      case TTok::End:
        Expected("a property value");
    }
    Next();
    return v;
  }

  // Strings joined by '+', as one value: the narrowest type that holds it.
  TValue String() {
    std::u16string units = std::move(FTok.Units);
    for (;;) {
      Next();
      if (!IsChar('+')) break;
      Next();
      if (FTok.Kind != TTok::String) Expected("a string after '+'");
      units += FTok.Units;
    }
    // One unit above 255 makes the whole value wide: 'a'#228 is stored as bytes, 'a'#8364 as
    // vaWString.
    if (std::any_of(units.begin(), units.end(), [](char16_t u) { return u > 255; })) {
      TValue v;
      v.Type = vaWString;
      v.Wide = std::move(units);
      return v;
    }
    AnsiString bytes(units.size(), '\0');
    std::transform(units.begin(), units.end(), bytes.begin(),
                   [](char16_t u) { return static_cast<char>(u); });
    units = std::u16string();
    return StringValue(std::move(bytes));
  }

  // A float, its type told by its letter: 's' Single, 'd' Date, 'c' Currency,
  // none Extended.
  TValue Number() {
    TValue v;
    // A reference into FTok, valid because nothing here calls Next. The lexer keeps the type
    // letter apart, so 1.5s arrives as text 1.5 with suffix 's'.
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

  // ---- Sets, lists and collections ----

  // "[a, b]"; a set of integers stores its elements as decimal numbers.
  void Set(std::int64_t Line) {
    Next();
    FSink.BeginSet(Line);
    if (!IsChar(']')) {
      for (;;) {
        // Accepts plain decimals of up to ten characters and passes them on as written. Negative,
        // hexadecimal or longer numbers fall to Symbol, which rejects them.
        if (FTok.Kind == TTok::Integer && FTok.Int >= 0 && FTok.Text.size() <= 10 &&
            FTok.Text[0] != '$') {
          FSink.SetElement(FTok.Text);
          Next();
        } else {
          FSink.SetElement(Symbol("a set element"));
        }
        // A comma must be followed by another element, so "[a, ]" fails, while "[]" never enters
        // the loop.
        if (IsChar(']')) break;
        ExpectChar(',');
      }
    }
    Next();
    FSink.EndSet();
  }

  // "(" values ")".
  void List(std::int64_t Line) {
    Enter();
    Next();
    FSink.BeginList(Line);
    while (!IsChar(')')) {
      if (FTok.Kind == TTok::End) Expected("a list element or ')'");
      // Elements follow each other without commas and may themselves be lists, sets or
      // collections.
      Value();
    }
    Next();
    --FDepth;
    FSink.EndList();
  }

  // "<" items ">".
  void Collection(std::int64_t Line) {
    Enter();
    Next();
    FSink.BeginCollection(Line);
    while (!IsChar('>')) {
      // The end of the text is not "item" either, so an unclosed collection stops here.
      if (!IsSymbol("item")) Expected("'item' or '>'");
      Item();
    }
    Next();
    --FDepth;
    FSink.EndCollection();
  }

  // "item [order]", its properties, "end".
  void Item() {
    Next();
    bool hasOrder = false;
    TValue order;
    if (IsChar('[')) {
      hasOrder = true;
      order = BracketedInteger(INT32_MIN, INT32_MAX, "the item's order (an integer)");
    }
    // Without brackets hasOrder is false and order is just a default TValue.
    FSink.BeginItem(hasOrder, order);
    while (!IsSymbol("end")) {
      if (FTok.Kind == TTok::End) Expected("a property or 'end'");
      Property();
    }
    Next();
    FSink.EndItem();
  }

  TFormSink& FSink;
  std::size_t FEndOfForm = 0;
  int FDepth = 0;
};

}  // namespace

// Returns the offset just past the final "end", counted from Form.Data and so including a byte
// order mark. The bytes are read in place and must stay valid during the call.
std::size_t ParseText(const TFormBytes& Form, TFormSink& Sink) {
  TTextParser parser(Form, Sink);
  parser.Form();
  return parser.EndOfForm();
}

}  // namespace tsha::form
