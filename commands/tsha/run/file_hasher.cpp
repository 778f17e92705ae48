#include "file_hasher.h"
#include "file_walker.h"
#include "map_ahead.h"
#include "os_files.h"
#include "standard_streams.h"
#include "walked_open.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "retry_on_interrupt.h"

namespace tsha::cmd {

HashOutcome FailureOf(int error) {
  HashOutcome outcome;
  outcome.error = error;
  outcome.reason = SysErrorMessage(error);
  return outcome;
}

OpenedInput OpenToHash(const std::string& path, OpenAs openAs) {
  OpenedInput in;
  if (openAs == OpenAs::kOperand) {
    in.fd = OpenOperand(path);
    if (in.fd < 0) in.failure = FailureOf(errno);
    return in;
  }
  // An operand follows links as sha1sum does; swapped for a FIFO or a device
  // since it was looked at, it is not opened to wait beside the others.
  const WalkedOpen opened = OpenWalked(path, openAs != OpenAs::kListed);
  switch (opened.result) {
    case WalkedOpen::Result::kOpened:
      in.fd = opened.fd;
      in.known = true;
      in.st = opened.st;
      break;
    case WalkedOpen::Result::kLink:
      in.failure.reason = kLinkNotFollowed;
      in.failure.noteOnly = true;
      break;
    case WalkedOpen::Result::kSkipped:
      in.failure.reason = kNotRegular;
      break;
    case WalkedOpen::Result::kFailed:
      in.failure = FailureOf(opened.error);
      break;
  }
  return in;
}

bool PrepareToRead(int fd, const struct stat* known, std::size_t piece, ProgressBar* progress,
                   struct stat& before) {
  if (known != nullptr) before = *known;
  const bool regular = (known != nullptr || ::fstat(fd, &before) == 0) && S_ISREG(before.st_mode);
  // A pipe or a terminal may keep the bar waiting: it must be up to say so.
  if (!regular && progress != nullptr) progress->Wake();
  // Worth a system call only for files that take more than one read.
  if (regular && before.st_size > static_cast<off_t>(piece)) AdviseSequential(fd);
  return regular;
}

bool ShrankWhileRead(int fd, const struct stat& before, std::uint64_t total) {
  struct stat after {};
  return S_ISREG(before.st_mode) && total < static_cast<std::uint64_t>(before.st_size) &&
         ::fstat(fd, &after) == 0 && after.st_size < before.st_size;
}

FileHasher::FileHasher(bool alone) : alone_(alone), buffer_(new std::byte[kBufferSize]) {}

FileHasher::~FileHasher() = default;

ssize_t FileHasher::ReadPiece(int fd, bool readAhead, bool filter, std::byte*& piece,
                              const std::uint32_t*& masks) {
  masks = nullptr;
  if (!readAhead) {
    const ssize_t n = RetryOnInterrupt([&] { return ::read(fd, buffer_.get(), kBufferSize); });
    piece = buffer_.get();
    return n;
  }
  // The read under way fills spare_; the next one goes into the buffer just
  // hashed, while the caller hashes this one.
  const auto start = [&] {
    readAhead_->Start(fd, spare_.get(), kBufferSize, nextOffset_,
                      filter ? spareMasks_.get() : nullptr);
  };
  if (!readPending_) start();
  int error = 0;
  const ssize_t n = readAhead_->Wait(error);
  readPending_ = false;
  std::swap(buffer_, spare_);
  std::swap(masks_, spareMasks_);
  piece = buffer_.get();
  if (n > 0) {
    if (filter) masks = masks_.get();
    nextOffset_ += static_cast<std::uint64_t>(n);
    start();
    readPending_ = true;
  }
  errno = error;
  return n;
}

HashOutcome FileHasher::Hash(const std::string& path, HashKind kind, ProgressBar* progress,
                             OpenAs openAs) {
  const ProgressBar::Reading reading(progress, path);
  if (path == "-") {
    NoteStandardInputRead();
    return HashDescriptor(STDIN_FILENO, kind, progress);
  }
  const OpenedInput in = OpenToHash(path, openAs);
  if (in.fd < 0) return in.failure;
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) ::close(fd);
    }
  } closer{in.fd};
  HashOutcome outcome = HashDescriptor(in.fd, kind, progress, in.known ? &in.st : nullptr);
  // As sha1sum: a file whose close fails gets no digest (NFS reports a
  // failed write-back, or a lost server, only here).
  if (::close(std::exchange(closer.fd, -1)) != 0 && outcome.ok) outcome = FailureOf(errno);
  return outcome;
}

HashOutcome FileHasher::HashDescriptor(int fd, HashKind kind, ProgressBar* progress,
                                       const struct stat* known) {
  struct stat before {};
  const bool regular = PrepareToRead(fd, known, kBufferSize, progress, before);

  const bool detect = kind.Detects();
  if (detect) {
    detector_.SetSafeHash(false);
    detector_.Init();
  } else {
    sha_.SetHashType(kind.type);
    sha_.Init();
  }
  std::uint64_t total = 0;
  bool readAhead = alone_ && regular && before.st_size >= kReadAheadFrom;
  if (readAhead) {
    // Straight from the page cache where the system maps the file; read on
    // past what was mapped (what the file grew by, or where mapping failed).
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at >= 0 && before.st_size - at >= kReadAheadFrom) {
      const MappedOutcome mapped = HashMapped(
          fd, static_cast<std::uint64_t>(at), static_cast<std::uint64_t>(before.st_size),
          [&](std::span<const std::byte> piece, const std::uint32_t* masks) {
            if (detect)
              detector_.Update(piece.data(), piece.size(), total, masks);
            else
              sha_.Update(piece);
            total += piece.size();
            if (progress != nullptr) progress->Add(piece.size());
          },
          detect);
      if (mapped.shrank) {
        HashOutcome outcome;
        outcome.reason = kShrank;
        return outcome;
      }
      if (mapped.consumed > 0) {
        if (::lseek(fd, at + static_cast<off_t>(mapped.consumed), SEEK_SET) < 0)
          return FailureOf(errno);
        readAhead = at + static_cast<off_t>(mapped.consumed) < before.st_size;
      }
    }
  }
  if (readAhead && !readAhead_) {
    spare_.reset(new std::byte[kBufferSize]);
    masks_.reset(new std::uint32_t[kBufferSize / 64]);
    spareMasks_.reset(new std::uint32_t[kBufferSize / 64]);
    readAhead_ = std::make_unique<ReadAhead>();
  }
  nextOffset_ = total;  // the message offset of the first read

  for (;;) {
    std::byte* piece = nullptr;
    const std::uint32_t* masks = nullptr;
    const ssize_t n = ReadPiece(fd, readAhead, detect, piece, masks);
    if (n == 0) break;
    if (n < 0) return FailureOf(errno);
    try {
      const std::span<const std::byte> bytes(piece, static_cast<std::size_t>(n));
      if (detect && masks != nullptr)
        detector_.Update(piece, bytes.size(), total, masks);
      else if (detect)
        detector_.Update(bytes);
      else
        sha_.Update(bytes);
    } catch (...) {
      // No read may outlive the descriptor it reads.
      int ignored = 0;
      if (readPending_) readAhead_->Wait(ignored);
      readPending_ = false;
      throw;
    }
    total += static_cast<std::uint64_t>(n);
    if (progress != nullptr) progress->Add(static_cast<std::uint64_t>(n));
    // A short read that reaches the size fstat gave is the end: the read
    // that would return 0 is saved, which for small files is one call in
    // four. A file that grew past its size is read on to its end.
    if (regular && !readAhead && static_cast<std::size_t>(n) < kBufferSize &&
        total == static_cast<std::uint64_t>(before.st_size))
      break;
  }

  if (ShrankWhileRead(fd, before, total)) {
    HashOutcome outcome;
    outcome.reason = kShrank;
    return outcome;
  }
  HashOutcome outcome;
  outcome.ok = true;
  if (detect) {
    outcome.digest = detector_.Finish();
    outcome.attackBlock = detector_.FirstDetectedBlock();
  } else {
    outcome.digest = sha_.Finish();
  }
  return outcome;
}

}  // namespace tsha::cmd
