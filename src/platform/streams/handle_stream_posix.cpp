// THandleStream over a file descriptor.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "retry_on_interrupt.h"
#include "tsha/platform/handle_stream.h"

namespace tsha {

namespace {
int Fd(THandle Handle) {
  return static_cast<int>(Handle);
}
}  // namespace

THandle StdInputHandle() {
  return STDIN_FILENO;
}

// May return fewer bytes than asked for, as a pipe delivers what has arrived; 0 for a positive
// Count means the end. ReadBuffer loops when the full count is needed.
std::int32_t THandleStream::ReadHandle(void* Buffer, std::int32_t Count) {
  if (Count <= 0) return 0;
  const ssize_t n = RetryOnInterrupt(
      [&] { return ::read(Fd(FHandle), Buffer, static_cast<std::size_t>(Count)); });
  if (n < 0) throw EReadError(Failure("Cannot read", SysErrorMessage(errno)));
  return static_cast<std::int32_t>(n);
}

// Returns the new position from the start of the file. A pipe or socket has none, so lseek fails
// and this throws.
std::int64_t THandleStream::SeekHandle(std::int64_t Offset, TSeekOrigin Origin) {
  const int whence = Origin == soCurrent ? SEEK_CUR : Origin == soEnd ? SEEK_END : SEEK_SET;
  const off_t pos = ::lseek(Fd(FHandle), static_cast<off_t>(Offset), whence);
  if (pos < 0) throw EStreamError(Failure("Cannot seek in", SysErrorMessage(errno)));
  return pos;
}

// A short write is not an error here: the count written is returned, and WriteBuffer sends the
// rest.
std::int32_t THandleStream::Write(const void* Buffer, std::int32_t Count) {
  if (Count <= 0) return 0;
  const ssize_t n = RetryOnInterrupt(
      [&] { return ::write(Fd(FHandle), Buffer, static_cast<std::size_t>(Count)); });
  if (n < 0) throw EWriteError(Failure("Cannot write", SysErrorMessage(errno)));
  return static_cast<std::int32_t>(n);
}

// For a regular file fstat gives the size without moving the position. Anything else falls back to
// measuring by seeking, which throws if the descriptor cannot seek.
std::int64_t THandleStream::Size() {
  struct stat st {};
  if (::fstat(Fd(FHandle), &st) == 0 && S_ISREG(st.st_mode)) return st.st_size;
  return TStream::Size();
}

}  // namespace tsha
