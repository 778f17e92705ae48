// A stored form as a stream of events: readers of either format hand what
// they read to a sink as they go, and the writers of both formats and the
// component loader are sinks. Nothing holds the whole form, so memory stays
// in proportion to its largest value, not to its number of values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "float_layout.h"
#include "tsha/platform/filer.h"

namespace tsha::form {

// One value that holds no others (everything but List, Set and Collection).
struct TValue {
  TValueType Type = vaNull;
  std::int64_t Int = 0;       // Int8..Int64; Currency scaled by 10000
  TExtendedBytes Extended{};  // x87 80-bit, as stored
  std::uint32_t SingleBits = 0;
  std::uint64_t DateBits = 0;
  AnsiString Bytes;        // String, LString, Ident, UTF8String, Binary
  std::u16string Wide;     // WString
  std::int64_t Where = 0;  // byte offset or line, for messages
};

struct TObjectHeader {
  std::uint8_t Flags = 0;  // TFilerFlag bits
  std::int64_t ChildPos = 0;
  AnsiString ClassName;
  AnsiString Name;
  std::int64_t Where = 0;
};

// In the order of the form: an object's properties come before its children;
// Property is followed by exactly one value (a Scalar, or a Begin..End).
class TFormSink {
 public:
  virtual ~TFormSink() = default;
  virtual void BeginObject(const TObjectHeader& Header) = 0;
  virtual void EndObject() = 0;
  virtual void Property(const AnsiString& Name, std::int64_t Where) = 0;
  virtual void Scalar(const TValue& Value) = 0;
  virtual void BeginList(std::int64_t Where) = 0;
  virtual void EndList() = 0;
  virtual void BeginSet(std::int64_t Where) = 0;
  virtual void SetElement(const AnsiString& Element) = 0;
  virtual void EndSet() = 0;
  virtual void BeginCollection(std::int64_t Where) = 0;
  // Order: an integer value, when HasOrder.
  virtual void BeginItem(bool HasOrder, const TValue& Order) = 0;
  virtual void EndItem() = 0;
  virtual void EndCollection() = 0;
};

// Takes every event and keeps nothing: a reading for the syntax alone.
class TSyntaxOnly : public TFormSink {
 public:
  void BeginObject(const TObjectHeader&) override {}
  void EndObject() override {}
  void Property(const AnsiString&, std::int64_t) override {}
  void Scalar(const TValue&) override {}
  void BeginList(std::int64_t) override {}
  void EndList() override {}
  void BeginSet(std::int64_t) override {}
  void SetElement(const AnsiString&) override {}
  void EndSet() override {}
  void BeginCollection(std::int64_t) override {}
  void BeginItem(bool, const TValue&) override {}
  void EndItem() override {}
  void EndCollection() override {}
};

// A writer's output: kept in a buffer that goes to Stream in pieces, or,
// with no stream, only counted (a dry run that raises what the real one would).
class TFormOutput {
 public:
  explicit TFormOutput(TStream* Stream) : FStream(Stream) {}
  std::string Buffer;
  // Hands the buffer on once it holds a piece's worth.
  void Spill() {
    if (Buffer.size() >= kPiece) Flush();
  }
  void Flush();

 private:
  static constexpr std::size_t kPiece = 64 * 1024;
  TStream* FStream;
};

// Where positions point into: a binary form (byte offsets) or a text form (lines).
enum class TSource : std::uint8_t { Binary, Text };
// "at offset 14" or "on line 3".
std::string Place(TSource Source, std::int64_t Where);

// A stream's bytes from its position to its end: a memory stream's own, in
// place (unless it is also the Output being written), or else read into Storage.
struct TFormBytes {
  const std::uint8_t* Data = nullptr;
  std::size_t Size = 0;
};
TFormBytes ReadRest(TStream* Stream, std::string& Storage, const TStream* Output = nullptr);

// Each reads one form from Form into Sink and returns how many bytes it took.
// Malformed data raises EReadError (or EParserError), running out of memory
// an EReadError saying where.
std::size_t ParseBinary(const TFormBytes& Form, TFormSink& Sink);
std::size_t ParseText(const TFormBytes& Form, TFormSink& Sink);
using TParse = std::size_t (*)(const TFormBytes& Form, TFormSink& Sink);

// Writers: "TPF0" and the binary form, or the text form. Call Finish after
// the last event.
class TFormWriter : public TFormSink {
 public:
  virtual void Finish() = 0;
};
std::unique_ptr<TFormWriter> BinaryWriter(TFormOutput& Out);
std::unique_ptr<TFormWriter> TextWriter(TFormOutput& Out);

// Integer values in the smallest type that holds them.
TValue IntegerValue(std::int64_t V);
TValue StringValue(AnsiString S);        // String, or LString past 255 bytes
TValue IdentValue(const AnsiString& S);  // True, False, nil and Null map to their own types
bool IsInteger(const TValue& V);
const char* ValueTypeName(TValueType T);
// "Int8 5", "Ident htMD5", ...: a value as it appears, for messages.
std::string Describe(const TValue& V);

}  // namespace tsha::form
