// new CLASS NAME [PROP=VALUE]... [--binary OUT]: the stored form of a new
// component, as text on standard output or binary to OUT.
#include <memory>
#include <string>

#include "form_files.h"
#include "loaded_package.h"
#include "tsha/platform/component.h"
#include "tsha/platform/filer.h"
#include "verbs.h"

namespace tsha::design {

namespace {

// The split is at the first '=', so a value may itself hold one: "X=a=b" sets X to "a=b". "X="
// passes with an empty value, while "=a" is a usage mistake.
void SetProperty(TComponent* c, const std::string& assignment) {
  const std::size_t eq = assignment.find('=');
  if (eq == std::string::npos || eq == 0)
    throw TUsageError("expected PROP=VALUE, found '" + assignment + "'");
  const std::string name = assignment.substr(0, eq);
  const std::string value = assignment.substr(eq + 1);
  const TPropInfo* p = FindPropInfo(c->ClassType(), name);
  if (p == nullptr) throw Exception(c->ClassName() + " has no property " + name);
  const TTypeInfo* type = p->PropType;
  switch (type->Kind) {
    case tkLString:
      p->SetStr(c, value);
      return;
    case tkEnumeration: {
      // A negative result stands for a name the type does not have, and the message then lists the
      // names it does.
      const std::int64_t v = GetEnumValue(type, value);
      if (v < 0)
        throw Exception(name + ": '" + value + "' is not a " + type->Name + " (" +
                        GetEnumNameList(type) + ")");
      p->SetOrd(c, v);
      return;
    }
    case tkInteger: {
      std::int64_t v = 0;
      std::size_t used = 0;
      try {
        v = std::stoll(value, &used, 10);
      } catch (const std::exception&) {
        used = 0;
      }
      // stoll stops at the first character that is no digit, so used must reach the end: "12x"
      // gives 12 with used 2 of 3 and is refused. Text without a number, or with one too large for
      // 64 bits, throws above and arrives here with used 0.
      if (used == 0 || used != value.size() || v < type->MinValue || v > type->MaxValue)
        throw Exception(name + ": '" + value + "' is not an integer from " +
                        std::to_string(type->MinValue) + " to " + std::to_string(type->MaxValue));
      p->SetOrd(c, v);
      return;
    }
  }
}

}  // namespace

int NewCommand(const TArgs& a) {
  if (a.Positional.size() < 3) throw TUsageError("new takes CLASS NAME [PROP=VALUE]...");
  // Declared before c, so the component is destroyed first, while the package object still exists.
  TLoadedPackage package(a.Package.value_or(DefaultPackage()));
  TComponentClass cls = FindClass(a.Positional[1]);
  std::unique_ptr<TComponent> c(cls->Create(nullptr));
  c->SetName(a.Positional[2]);
  for (std::size_t i = 3; i < a.Positional.size(); ++i) SetProperty(c.get(), a.Positional[i]);
  TMemoryStream binary;
  binary.WriteComponent(c.get());
  if (a.BinaryOut) {
    WriteFile(*a.BinaryOut, View(binary));
    return 0;
  }
  // Writing has moved the position past the component; the converter reads from the current
  // position, so it must go back to the start.
  binary.SetPosition(0);
  TMemoryStream text;
  ObjectBinaryToText(&binary, &text);
  WriteFile("-", View(text));
  return 0;
}

}  // namespace tsha::design
