// Hashes several named files at once, one per lane of a TLaneHasher, so one
// core does the work of several when the files are many.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>

#include "file_hasher.h"
#include "progress_bar.h"
#include "tsha/hash_many.h"

namespace tsha::cmd {

struct LaneFile {
  const std::string* path;  // a regular file, never "-"
  OpenAs openAs;
  HashOutcome* outcome;
};

class LaneFileHasher {
 public:
  // A read per lane at a time; the lanes' buffers together are as large as
  // FileHasher's one.
  static constexpr std::size_t kPiece = 64 * 1024;

  explicit LaneFileHasher(THashType type);
  ~LaneFileHasher();

  // How many files a job should hash together: twice the lanes, so that
  // lanes freed by short files take new ones; 1 when lanes do not pay on this
  // CPU by the library's rule (or are turned off).
  static std::size_t FilesPerRun(HashKind kind);
  // Whether the lanes hash kind: not yet SHA-1 with collision detection,
  // which goes through the single-stream detector.
  static bool Hashes(HashKind kind) { return !kind.Detects(); }

  // Fills every outcome, as FileHasher::Hash would for the same file.
  void Hash(std::span<const LaneFile> files, ProgressBar* progress);

 private:
  struct Lane;
  void Start(Lane& lane, std::size_t lane_index, const LaneFile& file, ProgressBar* progress);
  void Feed(Lane& lane, std::size_t lane_index, ProgressBar* progress);
  // Closes the lane's file; the errno of a failed close, or 0.
  int Close(Lane& lane);

  TLaneHasher lanes_;
  std::unique_ptr<std::byte[]> buffers_;
  std::unique_ptr<Lane[]> lane_;
};

}  // namespace tsha::cmd
