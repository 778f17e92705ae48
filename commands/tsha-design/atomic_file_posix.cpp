/*
 * Writes the data to a temporary file beside the target, then renames it over the target, so the
 * old content stays until the new is complete. Symbolic links are resolved first, and an existing
 * target that is not a regular file is written in place instead. Failures travel as errno values,
 * the first one winning, until the temporary file is unlinked and the exception thrown.
 */
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "atomic_file.h"
#include "retry_on_interrupt.h"
#include "tsha/platform/sysutils.h"

namespace tsha::design {
namespace {

[[noreturn]] void Fail(const std::string& path, int error) {
  throw std::runtime_error(path + ": cannot write: " + SysErrorMessage(error));
}

// 0, or the errno of the first failure.
int WriteAll(int fd, std::string_view data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n =
        RetryOnInterrupt([&] { return ::write(fd, data.data() + done, data.size() - done); });
    if (n < 0) return errno;
    // Nothing taken and no error: trying again would take nothing forever.
    // Taken as a full disk, as gnulib's full_write takes it.
    if (n == 0) return ENOSPC;
    // write may take fewer bytes than asked, so the next call starts after those already taken.
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

void WriteInPlace(const std::string& path, std::string_view data) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) Fail(path, errno);
  int error = WriteAll(fd, data);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) Fail(path, error);
}

}  // namespace

void ReplaceFile(const std::string& path, std::string_view data) {
  std::string target = path;
  struct stat st {};
  bool exists = ::lstat(path.c_str(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) Fail(path, errno);
    // The rename must replace the file the link leads to; renaming over path would replace the
    // link itself.
    target = resolved;
    exists = ::stat(target.c_str(), &st) == 0;
  }
  if (exists && !S_ISREG(st.st_mode)) return WriteInPlace(path, data);

  static std::atomic<unsigned> serial{0};
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // "dir/a" in process 42 first gives "dir/.a.42-0.tmp"; the shared folder keeps the rename within
  // one file system.
  const std::string temp = folder + "." + name + "." + std::to_string(::getpid()) + "-" +
                           std::to_string(serial++) + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) Fail(path, errno);
  int error = WriteAll(fd, data);
  if (error == 0 && exists && ::fchmod(fd, st.st_mode & 07777) != 0) error = errno;
  // Flushed before the rename, or a crash could leave the new name on data that never reached the
  // disk.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    Fail(path, error);
  }
}

}  // namespace tsha::design
