// Hashing one named file, standard input in its turn.
#pragma once

#include <cstddef>
#include <string>

#include "file_hasher.h"
#include "progress_bar.h"
#include "stdin_turns.h"

namespace tsha::cmd {

// Hashes path with hasher; standard input ("-") waits for its turn first.
inline HashOutcome HashInTurn(StdinTurns& turns, std::size_t turn, FileHasher& hasher,
                              const std::string& path, THashType type, ProgressBar& bar,
                              OpenAs openAs = OpenAs::kOperand) {
  if (path != "-") return hasher.Hash(path, type, &bar, openAs);
  HashOutcome outcome;
  turns.Run(turn, [&] { outcome = hasher.Hash(path, type, &bar); });
  return outcome;
}

}  // namespace tsha::cmd
