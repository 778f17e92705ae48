// What a run of either mode works with.
#pragma once

#include "console.h"
#include "options.h"
#include "progress_bar.h"

namespace tsha::cmd {

struct RunContext {
  const Options& options;
  Console& console;
  ProgressBar& bar;
  unsigned jobs;
  // The disk held the default -j to one before the files were known (lists
  // or directories were named); if the first files turn out cached, every
  // core may work.
  bool mayWiden = false;
};

}  // namespace tsha::cmd
