// Hashes one named file (or standard input for "-") through TSHA, reading it
// in large pieces into a buffer kept across files.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <cstdint>
#include <memory>
#include <string>

#include "progress_bar.h"
#include "read_ahead.h"
#include "tsha/collision.h"
#include "tsha/sha.h"

namespace tsha::cmd {

// What a file is hashed with: the hash type and, for SHA-1, whether every
// block is checked for collision attacks.
struct HashKind {
  HashKind(THashType t, bool detectCollisions = false) : type(t), detect(detectCollisions) {}
  THashType type;
  bool detect;
  bool Detects() const { return type == htSHA1 && detect; }
};

struct HashOutcome {
  bool ok = false;
  TSHADigest digest = {};  // the true SHA-1 even of an attack
  // With ok: the first block of a collision attack the detector found.
  std::uint64_t attackBlock = TCollisionDetector::kNoBlock;
  std::string reason;     // what went wrong, when !ok
  int error = 0;          // the errno behind reason, 0 when it is ours
  bool noteOnly = false;  // !ok, but reported only, as a link the walk leaves alone
};

// How a name is opened: as sha1sum opens its operands; as an operand found
// to be a regular file, read beside others, which must still be one when
// opened; or as an entry of a directory listing that may have changed since
// it was read.
enum class OpenAs { kOperand, kRegularOperand, kListed, kListedFollow };

// A named file (not "-") opened to be hashed, or why it was not: fd is -1
// and failure says why. st is fd's fstat when known says so.
struct OpenedInput {
  int fd = -1;
  bool known = false;
  struct stat st {};
  HashOutcome failure;
};
OpenedInput OpenToHash(const std::string& path, OpenAs openAs);

// The outcome of a failed system call.
HashOutcome FailureOf(int error);

// Before the first read of fd: before becomes its stat (known's, when given),
// the bar is woken for a source that may keep it waiting, and a regular file
// longer than one piece is read sequentially. Says whether fd is regular.
bool PrepareToRead(int fd, const struct stat* known, std::size_t piece, ProgressBar* progress,
                   struct stat& before);

// A regular file that ended after total bytes, fewer than before.st_size,
// and is now shorter than it was, was cut while it was read: its digest would
// be of no version of the file. (Files of /sys also stop short but keep their
// size.)
bool ShrankWhileRead(int fd, const struct stat& before, std::uint64_t total);
inline constexpr const char* kShrank = "file shrank while it was being read";

class FileHasher {
 public:
  // Big enough that a read costs little next to hashing it, small enough to
  // stay in the L2 cache of one core.
  static constexpr std::size_t kBufferSize = 512 * 1024;

  // alone: this is the only hasher at work, so a large regular file is worth
  // a second thread: it maps the file ahead of this one, which hashes
  // straight from the page cache (map_ahead.h), or, where nothing is mapped,
  // reads ahead into a second buffer.
  explicit FileHasher(bool alone = false);
  ~FileHasher();

  // progress, when given, counts the bytes as they are read.
  HashOutcome Hash(const std::string& path, HashKind kind, ProgressBar* progress = nullptr,
                   OpenAs openAs = OpenAs::kOperand);

 private:
  // Below this a file is read on the hashing thread alone.
  static constexpr std::int64_t kReadAheadFrom = 8 << 20;

  // known: fd's fstat when the caller has it already.
  HashOutcome HashDescriptor(int fd, HashKind kind, ProgressBar* progress,
                             const struct stat* known = nullptr);
  // Reads the next piece into one of the buffers; the bytes, 0 at the end, or
  // -1 with errno set. With filter, the read-ahead thread also filters it for
  // the collision detector: masks then points to its words.
  ssize_t ReadPiece(int fd, bool readAhead, bool filter, std::byte*& piece,
                    const std::uint32_t*& masks);

  const bool alone_;
  std::unique_ptr<std::byte[]> buffer_;
  std::unique_ptr<std::byte[]> spare_;    // with read-ahead: the other buffer
  std::unique_ptr<ReadAhead> readAhead_;  // started for the first large file read
  bool readPending_ = false;
  // With read-ahead: the filter's words for buffer_ and spare_, and the
  // message offset of the next read.
  std::unique_ptr<std::uint32_t[]> masks_, spareMasks_;
  std::uint64_t nextOffset_ = 0;
  TSHA sha_{nullptr};
  TCollisionDetector detector_;  // safe hashing off: the line shows the true SHA-1
};

}  // namespace tsha::cmd
