// A stored form held in memory: the one model that the binary and the text
// formats are parsed into and written from, and that components are read
// from and written to.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tsha/platform/filer.h"

namespace tsha::form {

struct TItem;
struct TProperty;

struct TValue {
  TValueType Type = vaNull;
  std::int64_t Int = 0;                     // Int8..Int64; Currency scaled by 10000
  std::array<std::uint8_t, 10> Extended{};  // x87 80-bit, as stored
  std::uint32_t SingleBits = 0;
  std::uint64_t DateBits = 0;
  AnsiString Bytes;     // String, LString, Ident, UTF8String, Binary
  std::u16string Wide;  // WString
  std::vector<TValue> List;
  std::vector<AnsiString> Set;
  std::vector<TItem> Items;  // Collection
  std::int64_t Where = 0;    // byte offset or line, for messages
};

struct TItem {
  bool HasOrder = false;
  TValue Order;  // an integer value
  std::vector<TProperty> Properties;
};

struct TProperty {
  AnsiString Name;
  TValue Value;
  std::int64_t Where = 0;
};

struct TObject {
  std::uint8_t Flags = 0;  // TFilerFlag bits
  std::int64_t ChildPos = 0;
  AnsiString ClassName;
  AnsiString Name;
  std::vector<TProperty> Properties;
  std::vector<TObject> Children;
  std::int64_t Where = 0;
};

// Where positions point into: a binary form (byte offsets) or a text form (lines).
enum class TSource : std::uint8_t { Binary, Text };
// "at offset 14" or "on line 3".
std::string Place(TSource Source, std::int64_t Where);

// Binary format. Parse reads one form from Data and reports in Used how many
// bytes it took; it raises EReadError (or EClassNotFound) for malformed data.
TObject ParseBinary(const std::uint8_t* Data, std::size_t Size, std::size_t& Used);
std::string WriteBinary(const TObject& Root);

// Text format. Parse reads one form and reports in Used how many bytes it took.
TObject ParseText(const char* Data, std::size_t Size, std::size_t& Used);
std::string WriteText(const TObject& Root);

// Integer values in the smallest type that holds them.
TValue IntegerValue(std::int64_t V);
TValue StringValue(const AnsiString& S);
TValue IdentValue(const AnsiString& S);  // True, False, nil and Null map to their own types
bool IsInteger(const TValue& V);
const char* ValueTypeName(TValueType T);
// "Int8 5", "Ident htMD5", ...: a value as it appears, for messages.
std::string Describe(const TValue& V);

// Reads everything from Stream's position to its end.
std::string ReadRest(TStream* Stream);
// Writes all of Data, in pieces a TStream call can take.
void WriteAll(TStream* Stream, const std::string& Data);

}  // namespace tsha::form
