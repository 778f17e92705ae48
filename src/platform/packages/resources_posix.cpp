// Resources of a package built for a POSIX system: a table the package exports.
#include "module_loader.h"
#include "tsha/platform/resources.h"

namespace tsha {

const TResourceEntry* FindResource(HMODULE Module, const AnsiString& Name, const AnsiString& Type) {
  if (Module == nullptr) return nullptr;
  auto table =
      reinterpret_cast<TGetResourceTable>(detail::ModuleSymbol(Module, kResourceTableExport));
  if (table == nullptr) return nullptr;
  for (const TResourceEntry* e = table(); e != nullptr && e->Type != nullptr; ++e)
    if (SameText(e->Name, Name) && SameText(e->Type, Type)) return e;
  return nullptr;
}

}  // namespace tsha
