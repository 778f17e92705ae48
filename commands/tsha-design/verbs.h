// The design host's verbs, one file each; each returns the exit status and
// raises TUsageError for a usage mistake, Exception for a failure.
#pragma once

#include "arguments.h"

namespace tsha::design {

int PackageCommand(const TArgs& a);
int BitmapCommand(const TArgs& a);
int NewCommand(const TArgs& a);
int ConvertCommand(const TArgs& a);
int ShowCommand(const TArgs& a);

}  // namespace tsha::design
