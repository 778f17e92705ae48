// ObjectBinaryToText and ObjectTextToBinary: one form from the input's position.
#include "form_tree.h"
#include "tsha/platform/filer.h"

namespace tsha {

// The text is complete before any of it is written, so a form that fails to parse leaves Output
// untouched and Input back at start.
void ObjectBinaryToText(TStream* Input, TStream* Output) {
  const std::int64_t start = Input->Position();
  const std::string data = form::ReadRest(Input);
  std::size_t used = 0;
  std::string text;
  try {
    const form::TObject root =
        form::ParseBinary(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), used);
    text = form::WriteText(root);
  } catch (...) {
    Input->SetPosition(start);
    throw;
  }
  // Input ends just behind the form, not where ReadRest left it: a start of 10 and 200 bytes used
  // give 210.
  Input->SetPosition(start + static_cast<std::int64_t>(used));
  form::WriteAll(Output, text);
}

void ObjectTextToBinary(TStream* Input, TStream* Output) {
  const std::int64_t start = Input->Position();
  const std::string data = form::ReadRest(Input);
  std::size_t used = 0;
  std::string binary;
  try {
    const form::TObject root = form::ParseText(data.data(), data.size(), used);
    binary = form::WriteBinary(root);
  } catch (...) {
    // Puts Input back so that the caller can try the same bytes again.
    Input->SetPosition(start);
    throw;
  }
  Input->SetPosition(start + static_cast<std::int64_t>(used));
  form::WriteAll(Output, binary);
}

}  // namespace tsha
