// Hashing one named file; an input read alone waits for its turn first.
#pragma once

#include <cstddef>
#include <string>

#include "directory_lister.h"
#include "file_hasher.h"
#include "progress_bar.h"
#include "stdin_turns.h"

namespace tsha::cmd {

// Only regular files are read side by side, by lanes or parallel jobs.
// Standard input, a pipe, a FIFO or a device is read alone, start to end:
// another read of the same pipe would take some of its bytes, and opening a
// FIFO ahead of its turn waits for a writer that may be waiting on the one
// before. Looked at by name, as opening one to look could already let its
// writer go ahead or wake a device.
inline bool ReadsAlone(const std::string& path) {
  return path == "-" || Examine(path, true).type != FileType::kRegular;
}

// Hashes path with hasher; an input read alone waits for its turn first.
inline HashOutcome HashInTurn(StdinTurns& turns, bool alone, std::size_t turn, FileHasher& hasher,
                              const std::string& path, HashKind kind, ProgressBar& bar,
                              OpenAs openAs) {
  if (!alone) return hasher.Hash(path, kind, &bar, openAs);
  HashOutcome outcome;
  turns.Run(turn, [&] { outcome = hasher.Hash(path, kind, &bar, openAs); });
  return outcome;
}

}  // namespace tsha::cmd
