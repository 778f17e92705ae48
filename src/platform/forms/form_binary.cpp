// The binary format: "TPF0", then the root object; little-endian integers.
#include <cstring>
#include <limits>
#include <new>

#include "form_events.h"
#include "tsha/platform/component.h"

namespace tsha::form {

namespace {

// Reads and writes the binary form format. TBinaryParser walks the bytes by recursive descent and
// reports each piece to a TFormSink as soon as it is read, so a sink may already hold part of a
// form when a later byte raises an error. TBinaryWriter is such a sink and turns the same events
// back into bytes in a TFormOutput's buffer. Both rely on event order: header, properties,
// children, with a zero byte closing each group. The parser's one cursor, FPos, moves forward and
// is also the offset in error messages.
bool IsDottedIdent(const AnsiString& S) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = S.find('.', start);
    if (!IsValidIdent(S.substr(start, dot - start))) return false;
    if (dot == AnsiString::npos) return true;
    start = dot + 1;
  }
}

// An identifier, or the decimal number of a set of integers.
bool IsSetElement(const AnsiString& S) {
  // Ten digits are enough for any unsigned 32-bit number, whose largest is 4294967295; the value
  // itself is not checked, so 9999999999 passes too.
  return IsValidIdent(S) ||
         (!S.empty() && S.size() <= 10 && S.find_first_not_of("0123456789") == AnsiString::npos);
}

std::string Hex2(unsigned b) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  return std::string("0x") + kHex[(b >> 4) & 15] + kHex[b & 15];
}

// One parser reads one form: FPos and FDepth start at zero and are not reset. The data is not
// copied, so it must outlive the parser, as must the sink.
class TBinaryParser {
 public:
  TBinaryParser(const std::uint8_t* Data, std::size_t Size, TFormSink& Sink)
      : FData(Data), FSize(Size), FSink(Sink) {}

  void Form() {
    if (FSize < 4 || std::memcmp(FData, "TPF0", 4) != 0) {
      // Tells a form cut short from data of another kind: "TP" is a prefix of the signature and
      // reports an unexpected end, "TX" reports a wrong signature. FSize == 0 is tested first
      // because Data may then be null, which memcmp must not be given.
      if (FSize < 4 && (FSize == 0 || std::memcmp(FData, "TPF0", FSize) == 0))
        Truncated("the signature TPF0");
      Fail(0, "expected the signature TPF0");
    }
    FPos = 4;
    // An allocation failure in the parser or in the sink surfaces here, and the offset tells how
    // far reading had come. Other exceptions pass through unchanged.
    try {
      Object();
    } catch (const std::bad_alloc&) {
      throw EReadError("Out of memory reading the form " +
                       Place(TSource::Binary, static_cast<std::int64_t>(FPos)));
    }
  }
  // After Form this counts the signature and the root object with its closing zeros; bytes after
  // them are neither read nor rejected.
  std::size_t Used() const { return FPos; }

 private:
  // For data that is present but wrong. At is usually the start of the faulty item, saved before
  // reading it, because FPos has often moved past it.
  [[noreturn]] void Fail(std::size_t At, const std::string& What) const {
    throw EReadError("Invalid stream format " +
                     Place(TSource::Binary, static_cast<std::int64_t>(At)) + ": " + What);
  }
  [[noreturn]] void Truncated(const std::string& Expected) const {
    throw EReadError("Unexpected end of form " +
                     Place(TSource::Binary, static_cast<std::int64_t>(FPos)) + ": expected " +
                     Expected);
  }
  // Cannot wrap around, because FPos advances only over bytes already checked to exist; every new
  // read must keep that rule.
  std::size_t Left() const { return FSize - FPos; }
  void Need(std::size_t N, const std::string& Expected) const {
    if (Left() < N) Truncated(Expected);
  }
  std::uint8_t Peek(const std::string& Expected) const {
    Need(1, Expected);
    return FData[FPos];
  }
  std::uint8_t Byte(const std::string& Expected) {
    Need(1, Expected);
    return FData[FPos++];
  }
  // Goes from the last byte to the first, so the lowest address ends up in the lowest bits: 34 12
  // gives 0x1234. The bounds check comes before the first access.
  std::uint64_t Unsigned(int Bytes, const std::string& Expected) {
    Need(static_cast<std::size_t>(Bytes), Expected);
    std::uint64_t v = 0;
    for (int i = Bytes - 1; i >= 0; --i) v = v << 8 | FData[FPos + static_cast<std::size_t>(i)];
    FPos += static_cast<std::size_t>(Bytes);
    return v;
  }
  std::int64_t Signed(int Bytes, const std::string& Expected) {
    const std::uint64_t u = Unsigned(Bytes, Expected);
    // Moves the value's sign bit up to bit 63, then shifts back so that it fills the upper bits.
    // For one byte the shift is 56, and FE becomes -2; for eight bytes it is 0.
    const int shift = 64 - 8 * Bytes;
    return static_cast<std::int64_t>(u << shift) >> shift;
  }
  // Does no bounds check of its own: callers must have proved that N bytes are left, as
  // ShortString and Length do.
  AnsiString Take(std::size_t N) {
    AnsiString s(reinterpret_cast<const char*>(FData + FPos), N);
    FPos += N;
    return s;
  }
  // One length byte, then that many characters: 03 41 42 43 is "ABC". A zero length gives an empty
  // string, which the callers use as the end mark of properties and sets.
  AnsiString ShortString(const std::string& Expected) {
    const std::size_t at = FPos;
    const std::size_t n = Byte(Expected);
    if (n > Left())
      Fail(at, Expected + " of " + std::to_string(n) + " bytes, but only " +
                   std::to_string(Left()) + " bytes remain");
    return Take(n);
  }
  // An Int32 length (in units of UnitSize bytes) that the remaining data must hold.
  std::size_t Length(const std::string& Expected, std::size_t UnitSize) {
    const std::size_t at = FPos;
    const std::int64_t n = Signed(4, "the length of " + Expected);
    if (n < 0) Fail(at, "negative length " + std::to_string(n) + " of " + Expected);
    // The product is formed in 64 bits, where a 31-bit count times the unit size of 1 or 2 cannot
    // overflow. Comparing it with the bytes left before anything is allocated keeps a false length
    // from asking for up to 4 GB.
    const auto bytes = static_cast<std::uint64_t>(n) * UnitSize;
    if (bytes > Left())
      Fail(at, Expected + " of " + std::to_string(bytes) + " bytes, but only " +
                   std::to_string(Left()) + " bytes remain");
    // The result is in bytes, not units: a wide string of 3 units returns 6.
    return static_cast<std::size_t>(bytes);
  }
  // Objects, lists and collections recurse, so this limit bounds the use of the stack. Each Enter
  // needs a Leave on the normal path; after an exception the parser is abandoned and the count no
  // longer matters.
  void Enter(std::size_t At) {
    if (++FDepth > kMaxFormNesting)
      Fail(At, "nesting deeper than " + std::to_string(kMaxFormNesting) + " levels");
  }
  void Leave() { --FDepth; }

  // Reads a complete value, type byte included, and accepts Int8, Int16 and Int32. Serves both
  // child positions and collection item orders.
  TValue IntegerOrder(const std::string& Expected) {
    const std::size_t at = FPos;
    const std::uint8_t type = Byte("a value type");
    const std::string expected = "expected an integer for " + Expected + ", found ";
    // Scalar knows no container types and would call these unknown, so they are caught here to be
    // reported by name.
    if (type == vaList || type == vaSet || type == vaCollection)
      Fail(at, expected + ValueTypeName(static_cast<TValueType>(type)));
    const TValue v = Scalar(type, at);
    if (!IsInteger(v) || v.Type == vaInt64) Fail(at, expected + Describe(v));
    return v;
  }

  void Object() {
    TObjectHeader o;
    o.Where = static_cast<std::int64_t>(FPos);
    Enter(FPos);
    const std::uint8_t first = Peek("a class name");
    // A first byte of 0xF0 or more is a flags prefix, not the length of the class name. 0xF1, for
    // example, gives the flags 1, and the class name's length byte comes after the prefix and the
    // optional child position.
    if ((first & 0xF0) == 0xF0) {
      ++FPos;
      o.Flags = first & 0x0F;
      // An unknown flag may mean extra data that this parser could not skip, so it is refused
      // instead of ignored.
      if ((o.Flags & ~(ffInherited | ffChildPos | ffInline)) != 0)
        Fail(FPos - 1, "unknown prefix flags " + Hex2(o.Flags));
      if ((o.Flags & ffChildPos) != 0) o.ChildPos = IntegerOrder("the child position").Int;
    }
    const std::size_t classAt = FPos;
    o.ClassName = ShortString("a class name");
    if (!IsValidIdent(o.ClassName))
      Fail(classAt, "expected a class name, found '" + o.ClassName + "'");
    const std::size_t nameAt = FPos;
    o.Name = ShortString("a component name");
    // A component may be unnamed, so an empty name is accepted here, while an empty class name is
    // not.
    if (!o.Name.empty() && !IsValidIdent(o.Name))
      Fail(nameAt, "expected a component name, found '" + o.Name + "'");
    // Sent once the whole header is checked, and before the properties, as the sink's order
    // demands.
    FSink.BeginObject(o);
    Properties();
    while (Peek("a child object or the end of the children (0x00)") != 0) Object();
    // Steps over the zero that Peek saw but did not consume.
    ++FPos;
    Leave();
    FSink.EndObject();
  }

  void Properties() {
    for (;;) {
      const std::size_t at = FPos;
      const AnsiString name = ShortString("a property name or the end of the properties (0x00)");
      // The zero byte ending the properties reads as a name of length 0. The same loop serves
      // objects and collection items.
      if (name.empty()) return;
      if (!IsDottedIdent(name)) Fail(at, "expected a property name, found '" + name + "'");
      FSink.Property(name, static_cast<std::int64_t>(at));
      Value();
    }
  }

  // Reads one value and sends its events. Lists call it again for each element; collection items
  // reach it through Properties, since they hold named values.
  void Value() {
    const std::size_t at = FPos;
    const auto where = static_cast<std::int64_t>(at);
    const std::uint8_t type = Byte("a value type");
    switch (type) {
      case vaList:
        Enter(at);
        FSink.BeginList(where);
        while (Peek("a list element or the end of the list (0x00)") != 0) Value();
        ++FPos;
        Leave();
        FSink.EndList();
        return;
      case vaSet:
        FSink.BeginSet(where);
        for (;;) {
          const std::size_t elemAt = FPos;
          const AnsiString e = ShortString("a set element or the end of the set (0x00)");
          if (e.empty()) break;
          if (!IsSetElement(e)) Fail(elemAt, "expected a set element, found '" + e + "'");
          FSink.SetElement(e);
        }
        FSink.EndSet();
        return;
      case vaCollection:
        Enter(at);
        FSink.BeginCollection(where);
        while (Peek("a collection item or the end of the collection (0x00)") != 0) {
          // Read directly, as the Peek in the loop condition has just proved that this byte
          // exists.
          const std::uint8_t next = FData[FPos];
          // The order is optional and recognized by its type byte alone. An Int64 is not taken as
          // an order and fails at the check for the item's start below.
          const bool hasOrder = next == vaInt8 || next == vaInt16 || next == vaInt32;
          const TValue order = hasOrder ? IntegerOrder("the order of a collection item") : TValue();
          const std::size_t listAt = FPos;
          if (Byte("the start of a collection item (0x01)") != vaList)
            Fail(listAt,
                 "expected the start of a collection item (0x01), found " + Hex2(FData[listAt]));
          FSink.BeginItem(hasOrder, order);
          Properties();
          FSink.EndItem();
        }
        ++FPos;
        Leave();
        FSink.EndCollection();
        return;
      default:
        FSink.Scalar(Scalar(type, at));
    }
  }

  // The rest of a value that holds no others, its type byte (at At) read.
  TValue Scalar(std::uint8_t type, std::size_t at) {
    TValue v;
    // Where is the offset of the type byte, so later messages about the value point to its start.
    v.Where = static_cast<std::int64_t>(at);
    v.Type = static_cast<TValueType>(type);
    switch (type) {
      case vaNull:
      case vaFalse:
      case vaTrue:
      case vaNil:
        break;
      case vaInt8:
        v.Int = Signed(1, "an Int8 value");
        break;
      case vaInt16:
        v.Int = Signed(2, "an Int16 value");
        break;
      case vaInt32:
        v.Int = Signed(4, "an Int32 value");
        break;
      case vaInt64:
        v.Int = Signed(8, "an Int64 value");
        break;
      case vaCurrency:
        v.Int = Signed(8, "a Currency value");
        break;
      case vaExtended:
        Need(10, "an Extended value");
        // The ten bytes are kept as stored, without decoding, so infinities and NaNs survive a
        // binary copy unchanged.
        std::memcpy(v.Extended.data(), FData + FPos, 10);
        FPos += 10;
        break;
      case vaSingle:
        v.SingleBits = static_cast<std::uint32_t>(Unsigned(4, "a Single value"));
        break;
      case vaDate:
        v.DateBits = Unsigned(8, "a Date value");
        break;
      case vaString:
        v.Bytes = ShortString("a string");
        break;
      case vaIdent: {
        const std::size_t identAt = FPos;
        v.Bytes = ShortString("an identifier");
        // Dots are allowed, so a value may be a qualified name such as "Owner.Item"; each part
        // must be a valid identifier.
        if (!IsDottedIdent(v.Bytes))
          Fail(identAt, "expected an identifier, found '" + v.Bytes + "'");
        break;
      }
      case vaLString:
        v.Bytes = Take(Length("a long string", 1));
        break;
      case vaUTF8String:
        v.Bytes = Take(Length("a UTF-8 string", 1));
        break;
      case vaBinary:
        v.Bytes = Take(Length("binary data", 1));
        break;
      case vaWString: {
        // Length has checked the bytes; halving them gives the number of UTF-16 units. Each is put
        // together low byte first, so 41 00 is 'A'.
        const std::size_t n = Length("a wide string", 2) / 2;
        v.Wide.resize(n);
        for (std::size_t i = 0; i < n; ++i)
          v.Wide[i] = static_cast<char16_t>(FData[FPos + 2 * i] | FData[FPos + 2 * i + 1] << 8);
        FPos += 2 * n;
        break;
      }
      default:
        Fail(at, "unknown value type " + Hex2(type) + "; expected a value type 0x00 to 0x14");
    }
    return v;
  }

  const std::uint8_t* FData;
  std::size_t FSize;
  TFormSink& FSink;
  std::size_t FPos = 0;
  int FDepth = 0;
};

// ---- Writing ----------------------------------------------------------------------

class TBinaryWriter : public TFormWriter {
 public:
  // The signature goes into the buffer at once, before any event. The writer keeps references to
  // Output and its Buffer, so Output must outlive it.
  explicit TBinaryWriter(TFormOutput& Output) : FOutput(Output), Out(Output.Buffer) {
    Out += "TPF0";
  }

  void BeginObject(const TObjectHeader& o) override {
    // Starting a child is what ends the parent's properties, so the parent's zero must be written
    // before the first byte of the child.
    CloseProperties();
    FOutput.Spill();
    if (o.Flags != 0) {
      // Without flags no prefix is written, and the object starts with the length of its class
      // name.
      Out += static_cast<char>(0xF0 | o.Flags);
      if ((o.Flags & ffChildPos) != 0) Scalar(IntegerValue(o.ChildPos));
    }
    ShortString(o.ClassName);
    ShortString(o.Name);
    FPropertiesOpen = true;
  }
  void EndObject() override {
    // An object without children gets two zeros here, one for its properties and one for its
    // children. If it had children, the first already closed the properties and just one zero is
    // added.
    CloseProperties();
    Out += '\0';
  }
  void Property(const AnsiString& Name, std::int64_t) override {
    FOutput.Spill();
    ShortString(Name);
  }
  void BeginList(std::int64_t) override { Out += static_cast<char>(vaList); }
  void EndList() override { Out += '\0'; }
  void BeginSet(std::int64_t) override { Out += static_cast<char>(vaSet); }
  void SetElement(const AnsiString& Element) override {
    FOutput.Spill();
    ShortString(Element);
  }
  void EndSet() override { Out += '\0'; }
  void BeginCollection(std::int64_t) override { Out += static_cast<char>(vaCollection); }
  void BeginItem(bool HasOrder, const TValue& Order) override {
    FOutput.Spill();
    // The order must come before the list byte, because the parser looks for it there.
    if (HasOrder) Scalar(Order);
    Out += static_cast<char>(vaList);
  }
  void EndItem() override { Out += '\0'; }
  void EndCollection() override { Out += '\0'; }
  void Finish() override { FOutput.Flush(); }

  void Scalar(const TValue& v) override {
    FOutput.Spill();
    // The type byte is all there is for Null, False, True and Nil, which fall to the default case.
    Out += static_cast<char>(v.Type);
    switch (v.Type) {
      case vaInt8:
        Put(static_cast<std::uint64_t>(v.Int), 1);
        break;
      case vaInt16:
        Put(static_cast<std::uint64_t>(v.Int), 2);
        break;
      case vaInt32:
        Put(static_cast<std::uint64_t>(v.Int), 4);
        break;
      case vaInt64:
      case vaCurrency:
        Put(static_cast<std::uint64_t>(v.Int), 8);
        break;
      case vaExtended:
        Out.append(reinterpret_cast<const char*>(v.Extended.data()), 10);
        break;
      case vaSingle:
        Put(v.SingleBits, 4);
        break;
      case vaDate:
        Put(v.DateBits, 8);
        break;
      case vaString:
      case vaIdent:
        ShortString(v.Bytes);
        break;
      case vaLString:
      case vaUTF8String:
      case vaBinary:
        Length(v.Bytes.size());
        Out += v.Bytes;
        break;
      case vaWString:
        // The count is in units, not bytes, matching the unit size of 2 that the parser passes to
        // its Length.
        Length(v.Wide.size());
        for (const char16_t u : v.Wide) Put(u, 2);
        break;
      default:
        break;
    }
  }

 private:
  // An object's properties end before its first child, or with it; so only
  // the innermost open object can still be taking properties.
  void CloseProperties() {
    if (FPropertiesOpen) {
      Out += '\0';
      FPropertiesOpen = false;
    }
  }
  // Emits the low byte first and drops the bits above Bytes: -2 in one byte is FE, which the
  // parser's Signed extends back to -2.
  void Put(std::uint64_t V, int Bytes) {
    for (int i = 0; i < Bytes; ++i) Out += static_cast<char>(V >> (8 * i));
  }
  void ShortString(const AnsiString& S) {
    // A longer size would lose its upper bits in the one length byte and put the reader out of
    // step, so it raises before anything of the string is written.
    if (S.size() > 255)
      throw EWriteError("Cannot store a name or string of " + std::to_string(S.size()) +
                        " bytes in a length byte: '" + S.substr(0, 40) + "...'");
    Out += static_cast<char>(S.size());
    Out += S;
  }
  void Length(std::size_t N) {
    // The stored length is a signed 32-bit number, and the parser rejects negative ones.
    if (N > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
      throw EWriteError("Value too long for a stored form: " + std::to_string(N) + " bytes");
    Put(N, 4);
  }

  TFormOutput& FOutput;
  std::string& Out;
  bool FPropertiesOpen = false;  // the innermost open object's
};

}  // namespace

// Events reach Sink during the call, so on an exception it has seen part of the form.
std::size_t ParseBinary(const TFormBytes& Form, TFormSink& Sink) {
  TBinaryParser parser(Form.Data, Form.Size, Sink);
  parser.Form();
  return parser.Used();
}

std::unique_ptr<TFormWriter> BinaryWriter(TFormOutput& Out) {
  return std::make_unique<TBinaryWriter>(Out);
}

}  // namespace tsha::form
