// Stand-in for the platform's filer: the value types of stored forms and the
// conversion between their binary and text formats. Reading and writing
// components is TStream::ReadComponent / TStream::WriteComponent.
#pragma once

#include <cstdint>

#include "tsha/platform/streams.h"

namespace tsha {

// A malformed text form; the message names the line.
class EParserError : public EReadError {
 public:
  using EReadError::EReadError;
};

// The type byte in front of every value of a binary form.
enum TValueType : std::uint8_t {
  vaNull = 0x00,
  vaList = 0x01,
  vaInt8 = 0x02,
  vaInt16 = 0x03,
  vaInt32 = 0x04,
  vaExtended = 0x05,
  vaString = 0x06,
  vaIdent = 0x07,
  vaFalse = 0x08,
  vaTrue = 0x09,
  vaBinary = 0x0A,
  vaSet = 0x0B,
  vaLString = 0x0C,
  vaNil = 0x0D,
  vaCollection = 0x0E,
  vaSingle = 0x0F,
  vaCurrency = 0x10,
  vaDate = 0x11,
  vaWString = 0x12,
  vaInt64 = 0x13,
  vaUTF8String = 0x14,
};

// Bits of a component's prefix byte (0xF0 | flags).
enum TFilerFlag : std::uint8_t {
  ffInherited = 0x01,
  ffChildPos = 0x02,
  ffInline = 0x04,
};

// Deeper nesting of components, lists and collections is refused as hostile.
inline constexpr int kMaxFormNesting = 100;

// Reads one binary form from Input's position and appends its text form to
// Output. Raises EReadError naming the byte offset (from the form's start) and
// what was expected; Output is then left as it was.
void ObjectBinaryToText(TStream* Input, TStream* Output);
// Reads one text form from Input's position and appends its binary form to
// Output. Raises EParserError (an EReadError) naming the line; Output is then
// left as it was.
void ObjectTextToBinary(TStream* Input, TStream* Output);

// Reads a component from a text form directly, as TStream::ReadComponent reads
// a binary one; errors name the line of the text.
TComponent* ReadComponentText(TStream* Input, TComponent* Instance);

}  // namespace tsha
