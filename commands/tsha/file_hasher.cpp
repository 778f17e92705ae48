#include "file_hasher.h"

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

FileHasher::FileHasher() : buffer_(new std::byte[kBufferSize]) {}

HashOutcome FileHasher::Hash(const std::string& path, THashType type, ProgressBar* progress) {
  if (path == "-") return HashDescriptor(STDIN_FILENO, type, progress);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Failure(errno);
  HashOutcome outcome = HashDescriptor(fd, type, progress);
  ::close(fd);
  return outcome;
}

HashOutcome FileHasher::HashDescriptor(int fd, THashType type, ProgressBar* progress) {
  struct stat before {};
  const bool regular = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
  if (regular) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

  sha_.SetHashType(type);
  sha_.Init();
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer_.get(), kBufferSize);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failure(errno);
    }
    sha_.Update(std::span<const std::byte>(buffer_.get(), static_cast<std::size_t>(n)));
    total += static_cast<std::uint64_t>(n);
    if (progress != nullptr) progress->Add(static_cast<std::uint64_t>(n));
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
