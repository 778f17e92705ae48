// Opening a TFileStream with open(2); sharing through flock(2) locks.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "file_open_error.h"
#include "retry_on_interrupt.h"
#include "tsha/platform/file_stream.h"

namespace tsha {
namespace {

using detail::OpenFailed;

// The lock an open holds for its lifetime (LOCK_SH, LOCK_EX or 0 for none),
// and the one it must be able to take at open time.
struct TLockPlan {
  int Held;
  int Probe;
};

TLockPlan PlanLock(bool Create, std::uint16_t Access, std::uint16_t Share) {
  if (Create) return {LOCK_EX, LOCK_EX};
  const bool writes = Access != fmOpenRead;
  switch (Share) {
    case fmShareExclusive:
    case fmShareDenyRead:
      return {LOCK_EX, LOCK_EX};
    case fmShareDenyWrite:
      return writes ? TLockPlan{LOCK_EX, LOCK_EX} : TLockPlan{LOCK_SH, LOCK_SH};
    default:
      return {0, writes ? LOCK_EX : LOCK_SH};
  }
}

}  // namespace

TFileStream::TOpened TFileStream::OpenFile(const AnsiString& FileName, std::uint16_t Mode) {
  const bool create = Mode == fmCreate;
  const std::uint16_t access = Mode & 0x0003;
  const std::uint16_t share = Mode & 0x00F0;

  int flags = O_CLOEXEC | O_NOCTTY;
  if (create)
    flags |= O_RDWR | O_CREAT;  // truncated only once the lock is held
  else
    flags |= access == fmOpenRead ? O_RDONLY : access == fmOpenWrite ? O_WRONLY : O_RDWR;
  const int fd = RetryOnInterrupt([&] { return ::open(FileName.c_str(), flags, 0666); });
  if (fd < 0) OpenFailed(create, FileName, SysErrorMessage(errno));

  auto fail = [&](const AnsiString& Reason) {
    ::close(fd);
    OpenFailed(create, FileName, Reason);
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) fail(SysErrorMessage(errno));
  if (S_ISDIR(st.st_mode)) fail(SysErrorMessage(EISDIR));

  const TLockPlan plan = PlanLock(create, access, share);
  const int locked = RetryOnInterrupt([&] { return ::flock(fd, plan.Probe | LOCK_NB); });
  if (locked != 0)
    fail(errno == EWOULDBLOCK ? AnsiString("The file is in use by another process")
                              : SysErrorMessage(errno));
  if (plan.Held == 0) ::flock(fd, LOCK_UN);
  if (create && ::ftruncate(fd, 0) != 0) fail(SysErrorMessage(errno));
  // Streams are mostly read front to back: let the system read ahead further.
  if (S_ISREG(st.st_mode)) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return {fd, S_ISREG(st.st_mode)};
}

TFileStream::~TFileStream() {
  ::close(static_cast<int>(FHandle));  // releases the lock too
}

}  // namespace tsha
