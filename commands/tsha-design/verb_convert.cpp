// convert IN OUT --to text|binary: a stored form in the other format, or
// checked and written again in its own.
#include <string>
#include <string_view>

#include "form_files.h"
#include "tsha/platform/filer.h"
#include "verbs.h"

namespace tsha::design {

int ConvertCommand(const TArgs& a) {
  if (a.Positional.size() != 3) throw TUsageError("convert takes IN OUT --to text|binary");
  if (!a.To || (*a.To != "text" && *a.To != "binary"))
    throw TUsageError("convert needs --to text or --to binary");
  const std::string& inName = a.Positional[1];
  TMemoryStream in, out;
  ReadFile(inName, in);
  const std::string_view data = View(in);
  const bool binary = IsBinaryForm(data);
  try {
    if (binary && *a.To == "text") {
      ObjectBinaryToText(&in, &out);
    } else if (!binary && *a.To == "binary") {
      ObjectTextToBinary(&in, &out);
    } else if (binary) {
      // Checked through the text converter, then copied as it is.
      TMemoryStream scratch;
      ObjectBinaryToText(&in, &scratch);
      out.WriteBuffer(data.data(), static_cast<std::int32_t>(in.Position()));
    } else {
      TMemoryStream scratch;
      ObjectTextToBinary(&in, &scratch);
      scratch.SetPosition(0);
      ObjectBinaryToText(&scratch, &out);
    }
  } catch (const Exception& e) {
    throw Exception(inName + ": " + e.Message());
  }
  CheckRest(inName, data, in.Position(), binary);
  WriteFile(a.Positional[2], View(out));
  return 0;
}

}  // namespace tsha::design
