// Opening a TFileStream with CreateFileW; sharing is the system's own.
#include <windows.h>

#include "file_open_error.h"
#include "tsha/platform/file_stream.h"
#include "wide_text_win32.h"

namespace tsha {
namespace {

// The modes name what other opens are denied, while the Windows flags name what they are allowed,
// so denying writes becomes FILE_SHARE_READ. Zero shares nothing.
DWORD ShareFlags(std::uint16_t Share) {
  switch (Share) {
    case fmShareDenyWrite:
      return FILE_SHARE_READ;
    case fmShareDenyRead:
      return FILE_SHARE_WRITE;
    case fmShareDenyNone:
      return FILE_SHARE_READ | FILE_SHARE_WRITE;
    default:  // fmShareCompat, fmShareExclusive
      return 0;
  }
}

DWORD AccessFlags(std::uint16_t Access) {
  switch (Access) {
    case fmOpenWrite:
      return GENERIC_WRITE;
    case fmOpenReadWrite:
      return GENERIC_READ | GENERIC_WRITE;
    default:
      return GENERIC_READ;
  }
}

}  // namespace

// The constructor has already refused invalid modes. A created file is opened for reading and
// writing and shared with nobody; CREATE_ALWAYS empties a file that exists.
TFileStream::TOpened TFileStream::OpenFile(const AnsiString& FileName, std::uint16_t Mode) {
  const bool create = Mode == fmCreate;
  const DWORD access = create ? GENERIC_READ | GENERIC_WRITE : AccessFlags(Mode & 0x0003);
  const DWORD share = create ? 0 : ShareFlags(Mode & 0x00F0);
  const HANDLE h =
      ::CreateFileW(Utf8ToWide(FileName).c_str(), access, share, nullptr,
                    create ? CREATE_ALWAYS : OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // Saved at once, because GetFileAttributesW below may overwrite the last error.
    const DWORD error = ::GetLastError();
    // A directory refuses to open as a file with "Access is denied"; say what it is.
    const DWORD attributes = ::GetFileAttributesW(Utf8ToWide(FileName).c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      detail::OpenFailed(create, FileName, "Is a directory");
    detail::OpenFailed(create, FileName, Win32ErrorMessage(error));
  }
  // The second value becomes FRegular, which decides whether a read may keep filling the buffer
  // and whether a write first drops the read-ahead.
  return {reinterpret_cast<THandle>(h), ::GetFileType(h) == FILE_TYPE_DISK};
}

// C++ does not run this destructor when the constructor throws, so the initial handle of -1 is not
// closed here.
TFileStream::~TFileStream() {
  ::CloseHandle(reinterpret_cast<HANDLE>(FHandle));
}

}  // namespace tsha
