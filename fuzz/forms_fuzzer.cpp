// Stored forms from hostile bytes: ReadComponent, ReadComponentText and both
// converters must refuse bad input with the platform's exceptions only, never
// crash or leak; and a form that converts at all must round-trip text to
// binary to text, and binary to text to binary, unchanged.
//
// Input: byte 0 chooses binary (even) or text (odd); the rest is the form.
#include <cstdlib>
#include <string>

#include "tsha/platform/datamodule.h"
#include "tsha/platform/filer.h"
#include "tsha/sha.h"

namespace {

std::string Contents(tsha::TMemoryStream& s) {
  return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<std::size_t>(s.Size()));
}

void Fill(tsha::TMemoryStream& s, const void* data, std::size_t size) {
  s.WriteBuffer(data, static_cast<std::int32_t>(size));
  s.SetPosition(0);
}

// Binary to text; false when the form is refused.
bool ToText(tsha::TMemoryStream& binary, std::string& text) {
  tsha::TMemoryStream out;
  try {
    binary.SetPosition(0);
    tsha::ObjectBinaryToText(&binary, &out);
  } catch (const tsha::EReadError&) {
    return false;
  }
  text = Contents(out);
  return true;
}

void Load(tsha::TMemoryStream& form, bool text) {
  form.SetPosition(0);
  try {
    tsha::TComponent* root =
        text ? tsha::ReadComponentText(&form, nullptr) : form.ReadComponent(nullptr);
    delete root;
  } catch (const tsha::EFilerError&) {  // EReadError, EClassNotFound
  } catch (const tsha::EComponentError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tsha::RegisterClasses({tsha::classid<tsha::TSHA>(), tsha::classid<tsha::TDataModule>()});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 1 << 16) return 0;
  const bool text = (data[0] & 1) != 0;
  tsha::TMemoryStream form;
  Fill(form, data + 1, size - 1);
  Load(form, text);

  tsha::TMemoryStream binary;
  if (text) {
    try {
      form.SetPosition(0);
      tsha::ObjectTextToBinary(&form, &binary);
    } catch (const tsha::EReadError&) {
      return 0;
    }
  } else {
    Fill(binary, data + 1, size - 1);
  }
  std::string first;
  if (!ToText(binary, first)) {
    if (text) std::abort();  // a binary form we wrote ourselves must read back
    return 0;
  }
  tsha::TMemoryStream again;
  tsha::TMemoryStream firstStream;
  Fill(firstStream, first.data(), first.size());
  tsha::ObjectTextToBinary(&firstStream, &again);  // our own text must parse
  std::string second;
  if (!ToText(again, second) || second != first) std::abort();
  // Binary to text to binary: exact for a form we wrote; a hand-made one may
  // hold a value in a wider type than text can say (an Int16 holding 5), so
  // for it our own output must be a fixed point.
  if (text && Contents(again) != Contents(binary)) std::abort();
  tsha::TMemoryStream secondStream, third;
  Fill(secondStream, second.data(), second.size());
  tsha::ObjectTextToBinary(&secondStream, &third);
  if (Contents(third) != Contents(again)) std::abort();
  return 0;
}
