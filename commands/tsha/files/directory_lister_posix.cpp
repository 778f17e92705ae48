/*
 * Answers the walk's questions with stat, lstat and readdir. Examine looks at one path;
 * ListDirectory opens a directory, lets admit judge its identity, then reads its names. Both turn
 * errno into text at once, before another call can change it.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "directory_lister.h"
#include "tsha/platform/sysutils.h"

namespace tsha::cmd {
namespace {

// Sockets, FIFOs and devices all become kOther.
FileType TypeOfMode(mode_t mode) {
  return S_ISDIR(mode)   ? FileType::kDirectory
         : S_ISREG(mode) ? FileType::kRegular
         : S_ISLNK(mode) ? FileType::kLink
                         : FileType::kOther;
}

}  // namespace

// On failure type stays kUnknown and id zero, so error must be looked at first.
Examined Examine(const std::string& path, bool follow) {
  Examined what;
  struct stat st {};
  if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
    what.error = SysErrorMessage(errno);
    return what;
  }
  what.type = TypeOfMode(st.st_mode);
  what.id = {st.st_dev, st.st_ino};
  return what;
}

// Appends to entries without clearing it, and names read before a failure stay there. A refusal by
// admit returns an empty string just as success does, so a caller that cares must note it inside
// admit.
std::string ListDirectory(const std::string& path, const std::function<bool(const FileId&)>& admit,
                          std::vector<DirectoryEntry>& entries) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return SysErrorMessage(errno);
  // Of the directory opened, whatever path names by now.
  // Without it, loops cannot be told: an error on the directory, as a
  // failed open is.
  struct stat st {};
  if (::fstat(::dirfd(dir), &st) != 0) {
    const int error = errno;
    ::closedir(dir);
    return SysErrorMessage(error);
  }
  if (!admit({st.st_dev, st.st_ino})) {
    ::closedir(dir);
    return {};
  }
  // A null from readdir is the end only if errno is still 0, so it is reset before each call.
  errno = 0;
  // DTTOIF turns the listed type into mode bits for TypeOfMode. DT_UNKNOWN is kept apart as
  // kUnknown, which would otherwise pass for kOther.
  while (const dirent* d = ::readdir(dir)) {
    if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0)
      entries.push_back({d->d_name, d->d_type == DT_UNKNOWN ? FileType::kUnknown
                                                            : TypeOfMode(DTTOIF(d->d_type))});
    errno = 0;
  }
  const int readError = errno;
  ::closedir(dir);
  return readError != 0 ? SysErrorMessage(readError) : std::string();
}

bool EndsWithSeparator(const std::string& path) {
  return path.ends_with('/');
}

}  // namespace tsha::cmd
