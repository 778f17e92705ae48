// A second process for the share-mode tests: opens the file named by its
// argument for writing, sharing everything, and exits with 0 when it could or
// with the system's error code when it could not.
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 1000;
  const HANDLE h = ::CreateFileW(argv[1], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return static_cast<int>(::GetLastError());
  ::CloseHandle(h);
  return 0;
}
