// A module's version: the version resource from its resource table.
#include "tsha/platform/version_info.h"

namespace tsha {

TVersionInfo ModuleVersion(HMODULE Module) {
  const TResourceEntry* r = FindResource(Module, "1", RT_VERSION);
  if (r == nullptr) throw EResNotFound("Resource 1 not found");
  return ParseVersionResource(r->Data, r->Size);
}

}  // namespace tsha
