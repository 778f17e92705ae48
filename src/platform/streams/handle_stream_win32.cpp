// THandleStream over a Windows HANDLE.
#include <windows.h>

#include "tsha/platform/handle_stream.h"
#include "wide_text_win32.h"

namespace tsha {

namespace {
HANDLE Native(THandle Handle) {
  return reinterpret_cast<HANDLE>(Handle);
}
}  // namespace

THandle StdInputHandle() {
  return reinterpret_cast<THandle>(::GetStdHandle(STD_INPUT_HANDLE));
}

// At the end of a file ReadFile succeeds with n at 0, so that case returns through the success
// branch; a closed pipe arrives as an error instead.
std::int32_t THandleStream::ReadHandle(void* Buffer, std::int32_t Count) {
  if (Count <= 0) return 0;
  DWORD n = 0;
  if (::ReadFile(Native(FHandle), Buffer, static_cast<DWORD>(Count), &n, nullptr))
    return static_cast<std::int32_t>(n);
  // Taken before any other system call can replace it.
  const DWORD error = ::GetLastError();
  // The writing end of a pipe has closed: that is the end of the stream.
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
  throw EReadError(Failure("Cannot read", Win32ErrorMessage(error)));
}

// Offset is signed: TFileStream moves back over unread bytes with a negative one from soCurrent.
// The result is the new position from the start of the file.
std::int64_t THandleStream::SeekHandle(std::int64_t Offset, TSeekOrigin Origin) {
  const DWORD method = Origin == soCurrent ? FILE_CURRENT : Origin == soEnd ? FILE_END : FILE_BEGIN;
  LARGE_INTEGER distance, pos;
  distance.QuadPart = Offset;
  // A pipe or console has no position, though SetFilePointerEx may say otherwise.
  if (::GetFileType(Native(FHandle)) != FILE_TYPE_DISK)
    throw EStreamError(Failure("Cannot seek in", Win32ErrorMessage(ERROR_SEEK_ON_DEVICE)));
  if (!::SetFilePointerEx(Native(FHandle), distance, &pos, method))
    throw EStreamError(Failure("Cannot seek in", Win32ErrorMessage(::GetLastError())));
  return pos.QuadPart;
}

// Returns the count actually written, which may be below Count; WriteBuffer repeats the call for
// the remainder.
std::int32_t THandleStream::Write(const void* Buffer, std::int32_t Count) {
  if (Count <= 0) return 0;
  DWORD n = 0;
  if (!::WriteFile(Native(FHandle), Buffer, static_cast<DWORD>(Count), &n, nullptr))
    throw EWriteError(Failure("Cannot write", Win32ErrorMessage(::GetLastError())));
  return static_cast<std::int32_t>(n);
}

// Asking a disk file directly leaves its position alone. For other handles TStream::Size seeks,
// and SeekHandle refuses that with EStreamError, so a pipe has no size rather than a false one.
std::int64_t THandleStream::Size() {
  LARGE_INTEGER size;
  if (::GetFileType(Native(FHandle)) == FILE_TYPE_DISK && ::GetFileSizeEx(Native(FHandle), &size))
    return size.QuadPart;
  return TStream::Size();
}

}  // namespace tsha
