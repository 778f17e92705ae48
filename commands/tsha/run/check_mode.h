// -c: verify the checksum lines of each named list.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "options.h"
#include "run_context.h"

namespace tsha::cmd {

// Returns the exit status.
int CheckFiles(const RunContext& run);

// The bytes of the listed files, for the progress bar; stops early when
// cancel turns true.
std::optional<std::uint64_t> SumCheckInputs(const Options& options,
                                            const std::atomic<bool>& cancel);

}  // namespace tsha::cmd
