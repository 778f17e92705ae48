#include "file_hasher.h"
#include "file_walker.h"
#include "standard_streams.h"
#include "walked_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tsha::cmd {
namespace {

HashOutcome Failure(int error) {
  HashOutcome outcome;
  outcome.error = error;
  outcome.reason = std::strerror(error);
  return outcome;
}

}  // namespace

FileHasher::FileHasher(bool alone) : alone_(alone), buffer_(new std::byte[kBufferSize]) {}

FileHasher::~FileHasher() = default;

ssize_t FileHasher::ReadPiece(int fd, bool readAhead, std::byte*& piece) {
  if (!readAhead) {
    ssize_t n;
    do {
      n = ::read(fd, buffer_.get(), kBufferSize);
    } while (n < 0 && errno == EINTR);
    piece = buffer_.get();
    return n;
  }
  // The read under way fills spare_; the next one goes into the buffer just
  // hashed, while the caller hashes this one.
  if (!readPending_) readAhead_->Start(fd, spare_.get(), kBufferSize);
  int error = 0;
  const ssize_t n = readAhead_->Wait(error);
  readPending_ = false;
  std::swap(buffer_, spare_);
  piece = buffer_.get();
  if (n > 0) {
    readAhead_->Start(fd, spare_.get(), kBufferSize);
    readPending_ = true;
  }
  errno = error;
  return n;
}

HashOutcome FileHasher::Hash(const std::string& path, THashType type, ProgressBar* progress,
                             OpenAs openAs) {
  const ProgressBar::Reading reading(progress, path);
  if (path == "-") {
    NoteStandardInputRead();
    return HashDescriptor(STDIN_FILENO, type, progress);
  }
  int fd = -1;
  const struct stat* known = nullptr;
  WalkedOpen opened;
  if (openAs == OpenAs::kOperand) {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return Failure(errno);
  } else {
    opened = OpenWalked(path, openAs == OpenAs::kListedFollow);
    HashOutcome outcome;
    switch (opened.result) {
      case WalkedOpen::Result::kOpened:
        fd = opened.fd;
        known = &opened.st;
        break;
      case WalkedOpen::Result::kLink:
        outcome.reason = kLinkNotFollowed;
        outcome.noteOnly = true;
        return outcome;
      case WalkedOpen::Result::kSkipped:
        outcome.reason = kNotRegular;
        return outcome;
      case WalkedOpen::Result::kFailed:
        return Failure(opened.error);
    }
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  return HashDescriptor(fd, type, progress, known);
}

HashOutcome FileHasher::HashDescriptor(int fd, THashType type, ProgressBar* progress,
                                       const struct stat* known) {
  struct stat before {};
  if (known != nullptr) before = *known;
  const bool regular = (known != nullptr || ::fstat(fd, &before) == 0) && S_ISREG(before.st_mode);
  // A pipe or a terminal may keep the bar waiting: it must be up to say so.
  if (!regular && progress != nullptr) progress->Wake();
  // Worth a system call only for files that take more than one read.
  if (regular && before.st_size > static_cast<off_t>(kBufferSize))
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

  const bool readAhead = alone_ && regular && before.st_size >= kReadAheadFrom;
  if (readAhead && !readAhead_) {
    spare_.reset(new std::byte[kBufferSize]);
    readAhead_ = std::make_unique<ReadAhead>();
  }

  sha_.SetHashType(type);
  sha_.Init();
  std::uint64_t total = 0;
  for (;;) {
    std::byte* piece = nullptr;
    const ssize_t n = ReadPiece(fd, readAhead, piece);
    if (n == 0) break;
    if (n < 0) return Failure(errno);
    try {
      sha_.Update(std::span<const std::byte>(piece, static_cast<std::size_t>(n)));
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

  // A regular file that ends early and is now shorter than it was was cut
  // while being read: its digest would be of no version of the file. (Files
  // of /sys also stop short of their size but keep it.)
  struct stat after {};
  if (regular && total < static_cast<std::uint64_t>(before.st_size) && ::fstat(fd, &after) == 0 &&
      after.st_size < before.st_size) {
    HashOutcome outcome;
    outcome.reason = "file shrank while it was being read";
    return outcome;
  }
  HashOutcome outcome;
  outcome.ok = true;
  outcome.digest = sha_.Finish();
  return outcome;
}

}  // namespace tsha::cmd
