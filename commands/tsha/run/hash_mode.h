// The default mode: print the checksum of each file.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "options.h"
#include "run_context.h"

namespace tsha::cmd {

// Returns the exit status.
int HashFiles(const RunContext& run);

// The bytes the run will hash, for the progress bar; stops early when cancel
// turns true.
std::optional<std::uint64_t> SumHashInputs(const Options& options, const std::atomic<bool>& cancel);

}  // namespace tsha::cmd
