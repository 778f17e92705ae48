/*
 * Examines paths and lists directories through Win32 handles, giving failures as message text.
 * ListDirectory gets the identity it shows to admit from Examine, and starts the search only if
 * admitted.
 */
#include "directory_lister.h"
#include "wide_win32.h"

namespace tsha::cmd {
namespace {

// Reparse points come first because a junction is also marked as a directory.
FileType TypeOf(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return FileType::kLink;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileType::kDirectory;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return FileType::kOther;
  return FileType::kRegular;
}

}  // namespace

Examined Examine(const std::string& path, bool follow) {
  Examined what;
  // Access 0 suffices for attributes; the backup flag is what lets a directory be opened.
  const HANDLE h = ::CreateFileW(
      Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
      nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    what.error = Win32Message(::GetLastError());
    return what;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(h, &info) != 0) {
    // What a followed reparse point led to is the target, link or not.
    what.type = TypeOf(follow ? info.dwFileAttributes & ~DWORD{FILE_ATTRIBUTE_REPARSE_POINT}
                              : info.dwFileAttributes);
    what.id = {info.dwVolumeSerialNumber,
               (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  } else {
    // type and id keep their defaults here, so error decides whether they count.
    what.error = Win32Message(::GetLastError());
  }
  ::CloseHandle(h);
  return what;
}

std::string ListDirectory(const std::string& path, const std::function<bool(const FileId&)>& admit,
                          std::vector<DirectoryEntry>& entries) {
  const Examined directory = Examine(path, true);
  if (!directory.error.empty()) return directory.error;
  // Refusal is not an error: the result is empty and entries untouched.
  if (!admit(directory.id)) return {};
  WIN32_FIND_DATAW found{};
  const HANDLE find = ::FindFirstFileW(Wide(path + "\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return Win32Message(::GetLastError());
  // The first entry arrived with the search handle, so it is handled before FindNextFileW is
  // called.
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..")
      entries.push_back({Narrow(name), TypeOf(found.dwFileAttributes)});
  } while (::FindNextFileW(find, &found) != 0);
  // Taken before FindClose, which may overwrite it; ERROR_NO_MORE_FILES is the normal end.
  const DWORD readError = ::GetLastError();
  ::FindClose(find);
  return readError != ERROR_NO_MORE_FILES ? Win32Message(readError) : std::string();
}

// Windows accepts both separators, so "dir/" and "dir\" each need none added.
bool EndsWithSeparator(const std::string& path) {
  return path.ends_with('/') || path.ends_with('\\');
}

}  // namespace tsha::cmd
