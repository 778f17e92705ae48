/*
 * Opens without blocking, checks the type on the descriptor itself, and gives back only a regular
 * file, with blocking reads restored.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "walked_open.h"

namespace tsha::cmd {

WalkedOpen OpenWalked(const std::string& path, bool follow) {
  WalkedOpen out;
  // O_NONBLOCK: opening a FIFO without a writer would wait forever.
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW);
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) {
    out.error = errno;
    struct stat st {};
    // ELOOP can also mean too many links along the path, so lstat confirms that the last part is a
    // link.
    if (!follow && out.error == ELOOP && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      out.result = WalkedOpen::Result::kLink;
    return out;
  }
  struct stat& st = out.st;
  const bool known = ::fstat(fd, &st) == 0;
  if (!known || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    // Saved before close can change errno.
    out.error = errno;
    if (known && !S_ISREG(st.st_mode)) out.result = WalkedOpen::Result::kSkipped;
    ::close(fd);
    return out;
  }
  out.result = WalkedOpen::Result::kOpened;
  out.fd = fd;
  return out;
}

}  // namespace tsha::cmd
