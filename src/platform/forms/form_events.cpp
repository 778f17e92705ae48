/*
 * Holds what both form formats share: building and describing values, getting a stream's bytes as
 * one block, and emptying the output buffer. A reader takes its block from ReadRest and makes
 * values with the helpers; a writer fills TFormOutput's buffer, which Flush passes on to the
 * stream.
 */
#include "form_events.h"

#include <algorithm>
#include <limits>

#include "tsha/platform/component.h"
#include "tsha/platform/streams.h"

namespace tsha::form {

std::string Place(TSource Source, std::int64_t Where) {
  return (Source == TSource::Binary ? "at offset " : "on line ") + std::to_string(Where);
}

TValue IntegerValue(std::int64_t V) {
  TValue v;
  v.Int = V;
  // Ranges are tried from narrow to wide, so 127 is an Int8, 128 an Int16 and 40000 an Int32.
  if (V >= INT8_MIN && V <= INT8_MAX)
    v.Type = vaInt8;
  else if (V >= INT16_MIN && V <= INT16_MAX)
    v.Type = vaInt16;
  else if (V >= INT32_MIN && V <= INT32_MAX)
    v.Type = vaInt32;
  else
    v.Type = vaInt64;
  return v;
}

TValue StringValue(AnsiString S) {
  TValue v;
  v.Type = S.size() <= 255 ? vaString : vaLString;
  v.Bytes = std::move(S);
  return v;
}

TValue IdentValue(const AnsiString& S) {
  TValue v;
  // The comparison ignores case, so "TRUE" also becomes vaTrue. These words carry no text, as the
  // type says it all.
  if (SameText(S, "False"))
    v.Type = vaFalse;
  else if (SameText(S, "True"))
    v.Type = vaTrue;
  else if (SameText(S, "nil"))
    v.Type = vaNil;
  else if (SameText(S, "Null"))
    v.Type = vaNull;
  else {
    v.Type = vaIdent;
    v.Bytes = S;
  }
  return v;
}

bool IsInteger(const TValue& V) {
  return V.Type == vaInt8 || V.Type == vaInt16 || V.Type == vaInt32 || V.Type == vaInt64;
}

const char* ValueTypeName(TValueType T) {
  static constexpr const char* kNames[] = {
      "Null",       "List",   "Int8",     "Int16",  "Int32",   "Extended", "String",
      "Ident",      "False",  "True",     "Binary", "Set",     "LString",  "Nil",
      "Collection", "Single", "Currency", "Date",   "WString", "Int64",    "UTF8String"};
  // The table is indexed by the type's number, so its order must follow TValueType.
  return T <= vaUTF8String ? kNames[T] : "unknown";
}

std::string Describe(const TValue& V) {
  std::string s = ValueTypeName(V.Type);
  if (IsInteger(V)) return s + " " + std::to_string(V.Int);
  if (V.Type == vaIdent) return s + " " + V.Bytes;
  if (V.Type == vaString || V.Type == vaLString || V.Type == vaUTF8String) {
    const bool cut = V.Bytes.size() > 40;
    return s + " '" + V.Bytes.substr(0, 40) + (cut ? "...'" : "'");
  }
  return s;
}

TFormBytes ReadRest(TStream* Stream, std::string& Storage, const TStream* Output) {
  const std::int64_t at = Stream->Position();
  const std::int64_t left = Stream->Size() - at;
  // At or past the end the result is a null pointer with size 0.
  if (left <= 0) return {};
  const auto* memory = dynamic_cast<const TMemoryStream*>(Stream);
  // The view borrows the stream's memory, which must stay unchanged while it is in use; writing to
  // the same stream could move or overwrite it.
  if (memory != nullptr && Stream != Output)
    return {memory->Memory() + at, static_cast<std::size_t>(left)};
  if (left > std::numeric_limits<std::int32_t>::max())
    throw EReadError("Stored form too large: " + std::to_string(left) + " bytes");
  Storage.assign(static_cast<std::size_t>(left), '\0');
  Stream->ReadBuffer(Storage.data(), static_cast<std::int32_t>(left));
  // Points into Storage, so the caller must keep Storage alive and unmodified.
  return {reinterpret_cast<const std::uint8_t*>(Storage.data()), Storage.size()};
}

void TFormOutput::Flush() {
  // WriteBuffer takes a 32-bit count, so larger buffers go out in calls of 1 GiB at most.
  constexpr std::size_t kCall = 1 << 30;
  if (FStream != nullptr)
    for (std::size_t at = 0; at < Buffer.size(); at += kCall)
      FStream->WriteBuffer(Buffer.data() + at,
                           static_cast<std::int32_t>(std::min(kCall, Buffer.size() - at)));
  Buffer.clear();
}

}  // namespace tsha::form
