// ObjectBinaryToText and ObjectTextToBinary: one form from the input's position.
#include "form_events.h"
#include "tsha/platform/filer.h"

namespace tsha {

namespace {

using form::TFormBytes;
using form::TFormOutput;
using form::TParse;
using TMakeWriter = std::unique_ptr<form::TFormWriter> (*)(TFormOutput&);

// The form is read three times: for its syntax, then into a writer that
// only counts, so that whatever the conversion would refuse is refused
// before anything is written; then into the output, in pieces.
void Convert(TStream* Input, TStream* Output, TParse Parse, TMakeWriter MakeWriter) {
  const std::int64_t start = Input->Position();
  std::string storage;
  TFormBytes form;
  std::size_t used = 0;
  try {
    form = form::ReadRest(Input, storage, Output);
    form::TSyntaxOnly syntax;
    Parse(form, syntax);
    TFormOutput nowhere(nullptr);
    const auto dry = MakeWriter(nowhere);
    used = Parse(form, *dry);
    dry->Finish();
  } catch (...) {
    Input->SetPosition(start);
    throw;
  }
  Input->SetPosition(start + static_cast<std::int64_t>(used));
  TFormOutput out(Output);
  const auto writer = MakeWriter(out);
  Parse(form, *writer);
  writer->Finish();
}

}  // namespace

void ObjectBinaryToText(TStream* Input, TStream* Output) {
  Convert(Input, Output, form::ParseBinary, form::TextWriter);
}

void ObjectTextToBinary(TStream* Input, TStream* Output) {
  Convert(Input, Output, form::ParseText, form::BinaryWriter);
}

}  // namespace tsha
