/*
 * Opens the path with CreateFileW, decides from the open handle what it is, and only then turns it
 * into a C runtime descriptor. Each early return closes what was opened, so the caller owns fd
 * only when the result is kOpened.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>

#include "walked_open.h"
#include "wide_win32.h"

namespace tsha::cmd {
namespace {

// The errno that the C runtime gives for the Win32 errors an open meets.
int ErrnoOf(DWORD error) {
  // Codes outside this list become EIO, so a failed open never reports 0.
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EIO;
  }
}

}  // namespace

WalkedOpen OpenWalked(const std::string& path, bool follow) {
  WalkedOpen out;
  // Not following, a reparse point is opened as itself, and seen for what it is.
  const HANDLE h =
      ::CreateFileW(Wide(path).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN |
                        (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
                    nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    out.error = ErrnoOf(::GetLastError());
    return out;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(h, &info) == 0) {
    // Read before CloseHandle, which may change the last error.
    out.error = ErrnoOf(::GetLastError());
    ::CloseHandle(h);
    return out;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && !follow) {
    out.result = WalkedOpen::Result::kLink;
    ::CloseHandle(h);
    return out;
  }
  // Backup semantics let CreateFileW open a directory, so one arrives here and is skipped instead
  // of failing the open.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      ::GetFileType(h) != FILE_TYPE_DISK) {
    out.result = WalkedOpen::Result::kSkipped;
    ::CloseHandle(h);
    return out;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    out.error = errno;
    ::CloseHandle(h);
    return out;
  }
  // From here the descriptor owns the handle, so _close releases both and CloseHandle must not be
  // called as well.
  if (::fstat(fd, &out.st) != 0) {
    out.error = errno;
    ::_close(fd);
    return out;
  }
  out.result = WalkedOpen::Result::kOpened;
  out.fd = fd;
  return out;
}

}  // namespace tsha::cmd
