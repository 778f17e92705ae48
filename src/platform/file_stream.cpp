#include "tsha/platform/file_stream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "retry_on_interrupt.h"

namespace tsha {
namespace {

[[noreturn]] void OpenFailed(bool Create, const AnsiString& FileName, const AnsiString& Reason) {
  throw EFOpenError(AnsiString(Create ? "Cannot create file \"" : "Cannot open file \"") +
                    FileName + "\". " + Reason);
}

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
  if (!create && (access > fmOpenReadWrite || share > fmShareDenyNone || (Mode & ~0x00F3) != 0))
    OpenFailed(create, FileName, "Invalid file mode " + IntToHex(Mode, 4));
  // The system would stop at the NUL and open another file.
  if (FileName.find('\0') != AnsiString::npos)
    OpenFailed(create, FileName, "The file name holds a NUL byte");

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

TFileStream::TFileStream(const AnsiString& FileName, std::uint16_t Mode)
    : THandleStream(-1, "file \"" + FileName + "\""), FFileName(FileName) {
  // Opened last: nothing after it can fail and leave the handle behind.
  const TOpened opened = OpenFile(FileName, Mode);
  FHandle = opened.Handle;
  FRegular = opened.Regular;
}

TFileStream::~TFileStream() {
  ::close(FHandle);  // releases the lock too
}

std::int32_t TFileStream::Read(void* Buffer, std::int32_t Count) {
  auto* out = static_cast<std::uint8_t*>(Buffer);
  std::int32_t done = 0;
  try {
    ReadInto(out, Count, done);
  } catch (...) {
    // A Read that fails takes nothing: the bytes it had copied come again
    // next time. The read-ahead is spent and the handle stands done bytes past
    // the position; a failed move back leaves the read error to report.
    if (done > 0) ::lseek(FHandle, -static_cast<off_t>(done), SEEK_CUR);
    throw;
  }
  return done;
}

void TFileStream::ReadInto(std::uint8_t* Out, std::int32_t Count, std::int32_t& Done) {
  while (Done < Count) {
    if (FAheadPos == FAheadLen) {
      // Only a regular file is sure to deliver more at once; elsewhere hand
      // over what has arrived rather than wait for the rest.
      if (Done > 0 && !FRegular) break;
      const std::int32_t want = Count - Done;
      if (want >= kReadAhead) {
        // A large read goes straight to the caller.
        FAheadPos = FAheadLen = 0;
        const std::int32_t n = ReadHandle(Out + Done, want);
        if (n == 0) break;
        Done += n;
        continue;
      }
      if (!FAhead) FAhead.reset(new std::uint8_t[kReadAhead]);  // left uninitialised
      FAheadPos = FAheadLen = 0;
      FAheadLen = ReadHandle(FAhead.get(), kReadAhead);
      if (FAheadLen == 0) break;
    }
    const std::int32_t take = std::min(Count - Done, FAheadLen - FAheadPos);
    std::memcpy(Out + Done, FAhead.get() + FAheadPos, static_cast<std::size_t>(take));
    FAheadPos += take;
    Done += take;
  }
}

void TFileStream::DropReadAhead() {
  if (const std::int32_t unread = FAheadLen - FAheadPos; unread > 0)
    SeekHandle(-static_cast<std::int64_t>(unread), SEEK_CUR);
  FAheadPos = FAheadLen = 0;
}

std::int32_t TFileStream::Write(const void* Buffer, std::int32_t Count) {
  // A FIFO reads and writes apart: its read-ahead stays.
  if (FRegular) DropReadAhead();
  return THandleStream::Write(Buffer, Count);
}

std::int64_t TFileStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  if (FAheadLen == 0) return THandleStream::Seek(Offset, Origin);
  if (Origin == soEnd) {
    DropReadAhead();
    return THandleStream::Seek(Offset, soEnd);
  }
  const std::int64_t end = SeekHandle(0, SEEK_CUR);
  const std::int64_t pos = end - (FAheadLen - FAheadPos);
  const std::int64_t target = Origin == soCurrent ? pos + Offset : Offset;
  // A move within the bytes already read costs nothing.
  if (target >= end - FAheadLen && target <= end) {
    FAheadPos = FAheadLen - static_cast<std::int32_t>(end - target);
    return target;
  }
  FAheadPos = FAheadLen = 0;
  return SeekHandle(target, SEEK_SET);
}

}  // namespace tsha
