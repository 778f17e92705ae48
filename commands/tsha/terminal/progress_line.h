// The text of the progress bar's line, apart from the terminal: every field
// has a fixed width, so the line does not jitter as figures change, and the
// whole fits in the columns given without touching the last one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tsha::cmd {

struct ProgressFigures {
  std::uint64_t done = 0;
  std::optional<std::uint64_t> total;  // unknown for pipes and standard input
  double seconds = 0;                  // since the run began
  std::string waitingFor;              // a read blocked for a while, or empty
};

// The line without "\r" or erase sequences; at most columns - 1 bytes, and
// empty when not even the bytes done fit. Narrower, whole fields go: the
// bar, then the total, the time left, the rate. A percentage never reaches
// 100 while work remains.
std::string ProgressLine(const ProgressFigures& figures, int columns);

}  // namespace tsha::cmd
