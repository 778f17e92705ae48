// show FORM [--json]: a stored form of either format, loaded, and its
// components with their stored properties.
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "form_files.h"
#include "loaded_package.h"
#include "output_text.h"
#include "tsha/platform/component.h"
#include "tsha/platform/filer.h"
#include "verbs.h"

namespace tsha::design {

namespace {

// The values the platform would store, in its order.
std::vector<std::pair<std::string, std::string>> StoredValues(const TComponent* c, bool quote) {
  // With quote set, strings and enumeration names come back as finished JSON values, so ShowJson
  // can append them unchanged; integers are bare digits either way.
  std::vector<std::pair<std::string, std::string>> values;
  TComponentClass cls = c->ClassType();
  // Two passes over the class's properties: first the ones listed with defined false, then those
  // with defined true. This fixes the order of the output.
  for (const bool defined : {false, true}) {
    for (int i = 0; i < GetPropCount(cls, defined); ++i) {
      const TPropInfo* p = GetPropInfo(cls, i, defined);
      if (!p->Stored) continue;
      if (p->PropType->Kind == tkLString) {
        const std::string s = p->GetStr(c);
        // A string property with a default is left out when empty; one without a default is listed
        // even then, as ''.
        if (!p->HasDefault || !s.empty())
          values.emplace_back(p->Name, quote ? Json(s) : "'" + s + "'");
        continue;
      }
      const std::int64_t v = p->GetOrd(c);
      // An ordinal equal to its default is left out, but one without a default is listed whatever
      // its value.
      if (p->HasDefault && v == p->Default) continue;
      std::string text =
          p->PropType->Kind == tkEnumeration ? GetEnumName(p->PropType, v) : std::to_string(v);
      if (quote && p->PropType->Kind == tkEnumeration) text = Json(text);
      values.emplace_back(p->Name, text);
    }
  }
  return values;
}

// Prints the component, its values one step further in, then its children at depth + 1; a
// component without a name shows its class alone.
void ShowText(const TComponent* c, int depth) {
  const std::string indent(2 * static_cast<std::size_t>(depth), ' ');
  std::cout << indent << (c->Name().empty() ? "" : c->Name() + ": ") << c->ClassName() << "\n";
  for (const auto& [name, value] : StoredValues(c, false))
    std::cout << indent << "  " << name << " = " << value << "\n";
  for (int i = 0; i < c->ComponentCount(); ++i) ShowText(c->Components(i), depth + 1);
}

std::string ShowJson(const TComponent* c) {
  std::string out =
      "{\"name\":" + Json(c->Name()) + ",\"class\":" + Json(c->ClassName()) + ",\"properties\":{";
  bool first = true;
  for (const auto& [name, value] : StoredValues(c, true)) {
    if (!first) out += ',';
    // Only the name is quoted here, as the value is already JSON; quoting it again would turn a
    // number into a string.
    out.append(Json(name)).append(":").append(value);
    first = false;
  }
  out += "},\"components\":[";
  for (int i = 0; i < c->ComponentCount(); ++i) {
    if (i > 0) out += ',';
    out += ShowJson(c->Components(i));
  }
  return out + "]}";
}

}  // namespace

int ShowCommand(const TArgs& a) {
  if (a.Positional.size() != 2) throw TUsageError("show takes FORM");
  const std::string& file = a.Positional[1];
  TMemoryStream in;
  ReadFile(file, in);
  const std::string_view data = View(in);
  // Loaded before the form is read, and declared before root so that the components are destroyed
  // ahead of it.
  TLoadedPackage package(a.Package.value_or(DefaultPackage()));
  const bool binary = IsBinaryForm(data);
  std::unique_ptr<TComponent> root;
  try {
    root.reset(binary ? in.ReadComponent(nullptr) : ReadComponentText(&in, nullptr));
  } catch (const Exception& e) {
    throw Exception(file + ": " + e.Message());
  }
  // The position now tells how far the reader got, so this has to follow the load.
  CheckRest(file, data, in.Position(), binary);
  if (a.JsonOutput)
    std::cout << ShowJson(root.get()) << "\n";
  else
    ShowText(root.get(), 0);
  return 0;
}

}  // namespace tsha::design
