// THandleStream over a file descriptor.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "tsha/platform/handle_stream.h"

namespace tsha {

namespace {
AnsiString ReasonOf(int Error) {
  return std::generic_category().message(Error);
}
int Fd(THandle Handle) {
  return static_cast<int>(Handle);
}
}  // namespace

THandle StdInputHandle() {
  return STDIN_FILENO;
}

// A signal that arrives before any data makes read fail with EINTR, and the loop then tries again.
// A short count is returned as it is, and 0 means the end of the file or a Count of zero or less.
std::int32_t THandleStream::ReadHandle(void* Buffer, std::int32_t Count) {
  if (Count <= 0) return 0;
  for (;;) {
    const ssize_t n = ::read(Fd(FHandle), Buffer, static_cast<std::size_t>(Count));
    if (n >= 0) return static_cast<std::int32_t>(n);
    if (errno != EINTR) throw EReadError(Failure("Cannot read", ReasonOf(errno)));
  }
}

std::int64_t THandleStream::SeekHandle(std::int64_t Offset, TSeekOrigin Origin) {
  // An origin other than soCurrent and soEnd counts from the start.
  const int whence = Origin == soCurrent ? SEEK_CUR : Origin == soEnd ? SEEK_END : SEEK_SET;
  const off_t pos = ::lseek(Fd(FHandle), static_cast<off_t>(Offset), whence);
  if (pos < 0) throw EStreamError(Failure("Cannot seek in", ReasonOf(errno)));
  return pos;
}

// Retries only on EINTR; after a partial write the caller has to send the rest.
std::int32_t THandleStream::Write(const void* Buffer, std::int32_t Count) {
  if (Count <= 0) return 0;
  for (;;) {
    const ssize_t n = ::write(Fd(FHandle), Buffer, static_cast<std::size_t>(Count));
    if (n >= 0) return static_cast<std::int32_t>(n);
    if (errno != EINTR) throw EWriteError(Failure("Cannot write", ReasonOf(errno)));
  }
}

std::int64_t THandleStream::Size() {
  struct stat st {};
  // Only a regular file has a meaningful st_size, so pipes and terminals go to the base class.
  if (::fstat(Fd(FHandle), &st) == 0 && S_ISREG(st.st_mode)) return st.st_size;
  return TStream::Size();
}

}  // namespace tsha
