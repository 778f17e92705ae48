/*
 * Reads, writes and seeks on a POSIX file descriptor and turns a failed system call into a stream
 * exception that names the subject and the system's reason. Read and Seek pass through ReadHandle
 * and SeekHandle, while Write makes its system call itself. The constructors only store the
 * descriptor and the subject, and the code here neither opens nor closes the descriptor.
 */
#include "tsha/platform/handle_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "retry_on_interrupt.h"

namespace tsha {

THandleStream::THandleStream(int AHandle)
    : THandleStream(AHandle, "handle " + std::to_string(AHandle)) {}

THandleStream::THandleStream(int AHandle, AnsiString Subject)
    : FHandle(AHandle), FSubject(std::move(Subject)) {}

AnsiString THandleStream::Failure(const char* Action, int Error) const {
  return AnsiString(Action) + " " + FSubject + ". " + SysErrorMessage(Error);
}

// May return fewer bytes than asked for, and 0 at the end of the file, so a caller that needs them
// all has to loop.
std::int32_t THandleStream::ReadHandle(void* Buffer, std::int32_t Count) {
  if (Count <= 0) return 0;
  const ssize_t n =
      RetryOnInterrupt([&] { return ::read(FHandle, Buffer, static_cast<std::size_t>(Count)); });
  if (n < 0) throw EReadError(Failure("Cannot read", errno));
  return static_cast<std::int32_t>(n);
}

std::int64_t THandleStream::SeekHandle(std::int64_t Offset, int Whence) {
  const off_t pos = ::lseek(FHandle, static_cast<off_t>(Offset), Whence);
  if (pos < 0) throw EStreamError(Failure("Cannot seek in", errno));
  return pos;
}

std::int32_t THandleStream::Read(void* Buffer, std::int32_t Count) {
  return ReadHandle(Buffer, Count);
}

std::int32_t THandleStream::Write(const void* Buffer, std::int32_t Count) {
  if (Count <= 0) return 0;
  const ssize_t n =
      RetryOnInterrupt([&] { return ::write(FHandle, Buffer, static_cast<std::size_t>(Count)); });
  if (n < 0) throw EWriteError(Failure("Cannot write", errno));
  return static_cast<std::int32_t>(n);
}

std::int64_t THandleStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  const int whence = Origin == soCurrent ? SEEK_CUR : Origin == soEnd ? SEEK_END : SEEK_SET;
  return SeekHandle(Offset, whence);
}

// For a regular file fstat answers without moving the position; everything else, a failed fstat
// included, is left to TStream::Size.
std::int64_t THandleStream::Size() {
  struct stat st {};
  if (::fstat(FHandle, &st) == 0 && S_ISREG(st.st_mode)) return st.st_size;
  return TStream::Size();
}

}  // namespace tsha
