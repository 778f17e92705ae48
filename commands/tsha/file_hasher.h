// Hashes one named file (or standard input for "-") through TSHA, reading it
// in large pieces into a buffer kept across files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "progress_bar.h"
#include "tsha/sha.h"

namespace tsha::cmd {

struct HashOutcome {
  bool ok = false;
  TSHADigest digest = {};
  std::string reason;  // what went wrong, when !ok
  int error = 0;       // the errno behind reason, 0 when it is ours
};

class FileHasher {
 public:
  // Big enough that a read costs little next to hashing it, small enough to
  // stay in the L2 cache of one core.
  static constexpr std::size_t kBufferSize = 512 * 1024;

  FileHasher();

  // progress, when given, counts the bytes as they are read.
  HashOutcome Hash(const std::string& path, THashType type, ProgressBar* progress = nullptr);

 private:
  HashOutcome HashDescriptor(int fd, THashType type, ProgressBar* progress);

  std::unique_ptr<std::byte[]> buffer_;
  TSHA sha_{nullptr};
};

}  // namespace tsha::cmd
