/*
 * Writes the data to a temporary file in the target's folder, flushes and closes it, then moves it
 * over the target. A path that opens as something other than a disk file is taken for a device and
 * written directly. Each step runs only while no earlier one has failed, and the first error code
 * is the one reported.
 */
#include <windows.h>
// The system's ReplaceFile macro would rename ours.
#undef ReplaceFile

#include <atomic>
#include <stdexcept>

#include "atomic_file.h"
#include "wide_text_win32.h"

namespace tsha::design {
namespace {

[[noreturn]] void Fail(const std::string& path, DWORD error) {
  throw std::runtime_error(path + ": cannot write: " + Win32ErrorMessage(error));
}

// 0, or the system's error code of the first failure.
DWORD WriteAll(HANDLE h, std::string_view data) {
  while (!data.empty()) {
    // WriteFile counts in 32 bits, so larger data goes in pieces of at most 1 GiB: 2.5 GiB takes
    // at least three calls.
    const DWORD want = data.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(data.size());
    DWORD n = 0;
    if (!::WriteFile(h, data.data(), want, &n, nullptr)) return ::GetLastError();
    // Nothing taken and no error: trying again would take nothing forever.
    if (n == 0) return ERROR_DISK_FULL;
    data.remove_prefix(n);
  }
  return 0;
}

}  // namespace

void ReplaceFile(const std::string& path, std::string_view data) {
  const std::wstring target = Utf8ToWide(path);
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  // A device such as NUL or CON has no folder to replace it in.
  const HANDLE probe = ::CreateFileW(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
  // The probe asks for no read or write access, just enough to learn the type; a path that cannot
  // be opened, such as a new file, counts as no device.
  const bool device = probe != INVALID_HANDLE_VALUE && ::GetFileType(probe) != FILE_TYPE_DISK;
  if (probe != INVALID_HANDLE_VALUE) ::CloseHandle(probe);
  if (device) {
    const HANDLE h =
        ::CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) Fail(path, ::GetLastError());
    const DWORD error = WriteAll(h, data);
    ::CloseHandle(h);
    if (error != 0) Fail(path, error);
    return;
  }

  static std::atomic<unsigned> serial{0};
  // Both separators count, since Windows paths may mix them; without one the folder is empty and
  // the temporary file lands in the current directory.
  const std::size_t slash = path.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::wstring temp =
      Utf8ToWide(folder + "." + name + "." + std::to_string(::GetCurrentProcessId()) + "-" +
                 std::to_string(serial++) + ".tmp");
  // Only the read-only and hidden bits carry over: read-only plus archive, 0x21, gives 0x01, while
  // archive alone gives 0 and becomes NORMAL below.
  const DWORD keep = attributes == INVALID_FILE_ATTRIBUTES
                         ? FILE_ATTRIBUTE_NORMAL
                         : attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  const HANDLE h = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 keep == 0 ? FILE_ATTRIBUTE_NORMAL : keep, nullptr);
  if (h == INVALID_HANDLE_VALUE) Fail(path, ::GetLastError());
  DWORD error = WriteAll(h, data);
  if (error == 0 && !::FlushFileBuffers(h)) error = ::GetLastError();
  // Must come before the move: the handle was opened with no sharing, so the file cannot be
  // renamed while it is open.
  if (!::CloseHandle(h) && error == 0) error = ::GetLastError();
  if (error == 0 && !::MoveFileExW(temp.c_str(), target.c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    error = ::GetLastError();
  if (error != 0) {
    ::DeleteFileW(temp.c_str());
    Fail(path, error);
  }
}

}  // namespace tsha::design
