// The resources FindResource has rebuilt for a module, dropped before it unloads.
#pragma once

#include "tsha/platform/resources.h"

namespace tsha::detail {

void ForgetResources(HMODULE Module);

}  // namespace tsha::detail
