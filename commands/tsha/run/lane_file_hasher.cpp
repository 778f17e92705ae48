#include "lane_file_hasher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os_files.h"
#include "retry_on_interrupt.h"

namespace tsha::cmd {

struct LaneFileHasher::Lane {
  int fd = -1;
  struct stat before {};
  bool regular = false;
  bool atEnd = false;  // every byte is in the hasher; Finish is next
  int closeError = 0;  // closing after the last read failed: no digest
  std::uint64_t total = 0;
  HashOutcome* outcome = nullptr;
  const std::string* path = nullptr;  // for "waiting for NAME"
};

LaneFileHasher::LaneFileHasher(THashType type)
    : lanes_(type),
      buffers_(new std::byte[kPiece * lanes_.Lanes()]),
      lane_(new Lane[lanes_.Lanes()]) {}

LaneFileHasher::~LaneFileHasher() {
  for (std::size_t i = 0; i < lanes_.Lanes(); ++i) Close(lane_[i]);
}

std::size_t LaneFileHasher::FilesPerRun(HashKind kind) {
  if (!Hashes(kind)) return 1;
  const TLaneHasher probe(kind.type);
  return probe.Lanes() > 1 && probe.MinBusy() <= probe.Lanes() ? 2 * probe.Lanes() : 1;
}

int LaneFileHasher::Close(Lane& lane) {
  const int error = lane.fd >= 0 && ::close(lane.fd) != 0 ? errno : 0;
  lane.fd = -1;
  return error;
}

void LaneFileHasher::Start(Lane& lane, std::size_t index, const LaneFile& file,
                           ProgressBar* progress) {
  const ProgressBar::Reading reading(progress, *file.path);
  OpenedInput in = OpenToHash(*file.path, file.openAs);
  if (in.fd < 0) {
    *file.outcome = std::move(in.failure);
    return;
  }
  lane = Lane{};
  lane.fd = in.fd;
  lane.outcome = file.outcome;
  lane.path = file.path;
  lane.regular = PrepareToRead(lane.fd, in.known ? &in.st : nullptr, kPiece, progress, lane.before);
  lanes_.Open(index);
}

// One read into the lane's own buffer, which the hasher borrows until the
// lane is hungry again; or the end of the file.
void LaneFileHasher::Feed(Lane& lane, std::size_t index, ProgressBar* progress) {
  if (lane.atEnd) {
    lanes_.Finish(index);
    lane.closeError = Close(lane);
    return;
  }
  std::byte* piece = buffers_.get() + index * kPiece;
  const ProgressBar::Reading reading(progress, *lane.path);
  const ssize_t n = RetryOnInterrupt([&] { return ::read(lane.fd, piece, kPiece); });
  if (n < 0) {
    *lane.outcome = FailureOf(errno);
  } else if (n == 0) {
    if (!ShrankWhileRead(lane.fd, lane.before, lane.total)) {
      lanes_.Finish(index);
      lane.closeError = Close(lane);
      return;
    }
    lane.outcome->reason = kShrank;
  } else {
    lanes_.Update(index, std::span<const std::byte>(piece, static_cast<std::size_t>(n)));
    lane.total += static_cast<std::uint64_t>(n);
    if (progress != nullptr) progress->Add(static_cast<std::uint64_t>(n));
    // As FileHasher: a short read that reaches the size fstat gave is the end.
    lane.atEnd = lane.regular && static_cast<std::size_t>(n) < kPiece &&
                 lane.total == static_cast<std::uint64_t>(lane.before.st_size);
    return;
  }
  lanes_.Abandon(index);
  Close(lane);
}

void LaneFileHasher::Hash(std::span<const LaneFile> files, ProgressBar* progress) {
  using State = TLaneHasher::TLaneState;
  std::size_t next = 0;
  for (;;) {
    bool busy = false;
    for (std::size_t i = 0; i < lanes_.Lanes(); ++i) {
      Lane& lane = lane_[i];
      // Until the lane has blocks to compress, or nothing is left to start.
      for (;;) {
        const State state = lanes_.State(i);
        if (state == State::Done) {
          const TSHADigest digest = lanes_.Collect(i);
          if (lane.closeError != 0) {
            *lane.outcome = FailureOf(lane.closeError);
          } else {
            lane.outcome->ok = true;
            lane.outcome->digest = digest;
          }
        } else if (state == State::Free) {
          if (next == files.size()) break;
          Start(lane, i, files[next++], progress);
        } else if (state == State::Hungry) {
          Feed(lane, i, progress);
        } else {
          busy = true;
          break;
        }
      }
    }
    if (!busy) return;
    lanes_.Run();
  }
}

}  // namespace tsha::cmd
