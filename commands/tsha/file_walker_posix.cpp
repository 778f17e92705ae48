/*
 * Turns the operands into a stream of entries, one per call of Next, walking directories depth
 * first. An explicit stack of frames takes the place of recursion, so the walk can stop at an
 * entry and resume on the next call. Enter reads a directory to its end, sorts it and closes it
 * before pushing its frame, so no descriptor stays open between calls. The stack also serves as
 * the loop check, since it holds the directories being walked.
 */
#include "file_walker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tsha/platform/sysutils.h"

namespace tsha::cmd {
namespace {

WalkEntry Make(WalkEntry::Kind kind, std::string path, std::string reason = {}) {
  WalkEntry entry;
  entry.kind = kind;
  entry.path = std::move(path);
  entry.reason = std::move(reason);
  return entry;
}

}  // namespace

FileWalker::FileWalker(std::vector<std::string> operands, bool recursive, bool follow)
    : operands_(std::move(operands)),
      recursive_(recursive),
      follow_(follow),
      walkCurrent_(recursive && operands_.empty()) {}

// Inode numbers are unique only within one device, so both must match. Finished directories have
// left the stack: one reached again by another branch is walked again, not taken for a loop.
bool FileWalker::IsAncestor(std::uint64_t dev, std::uint64_t ino) const {
  return std::any_of(stack_.begin(), stack_.end(),
                     [&](const Frame& f) { return f.dev == dev && f.ino == ino; });
}

// Either pushes a frame and returns true, or leaves the stack as it was, fills entry with the
// error and returns false. The caller must then hand that entry out.
bool FileWalker::Enter(const std::string& path, std::string prefix, WalkEntry& entry) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) {
    entry = Make(WalkEntry::Kind::kError, path, SysErrorMessage(errno));
    return false;
  }
  Frame frame;
  frame.prefix = std::move(prefix);
  struct stat st {};
  ::fstat(::dirfd(dir), &st);
  frame.dev = st.st_dev;
  frame.ino = st.st_ino;
  if (IsAncestor(frame.dev, frame.ino)) {  // a bind mount of an ancestor
    ::closedir(dir);
    entry = Make(WalkEntry::Kind::kError, path, "directory loop, skipped");
    return false;
  }
  // readdir returns null both at the end and on failure, and only errno tells them apart, so it is
  // cleared before each call.
  errno = 0;
  while (const dirent* d = ::readdir(dir)) {
    if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0)
      frame.children.push_back({d->d_name, d->d_type});
    errno = 0;
  }
  // Saved before closedir, which may change errno.
  const int readError = errno;
  ::closedir(dir);
  // A listing that broke off is dropped whole: the directory yields one error and none of its
  // children.
  if (readError != 0) {
    entry = Make(WalkEntry::Kind::kError, path, SysErrorMessage(readError));
    return false;
  }
  // readdir promises no order; sorting by bytes makes the walk repeatable, with "B" before "a".
  std::sort(frame.children.begin(), frame.children.end(),
            [](const Child& a, const Child& b) { return a.name < b.name; });
  stack_.push_back(std::move(frame));
  return true;
}

// Returns false only once the stack is empty and the operands are used up. Errors and notes are
// entries too, so the walk goes on after them with the next sibling or operand.
bool FileWalker::Next(WalkEntry& entry) {
  for (;;) {
    if (stack_.empty()) {
      if (walkCurrent_) {
        walkCurrent_ = false;
        // With an empty prefix the children are named "a", not "./a".
        if (!Enter(".", "", entry)) return true;
        continue;
      }
      if (nextOperand_ == operands_.size()) return false;
      std::string path = std::move(operands_[nextOperand_++]);
      struct stat st {};
      // Operands are followed, as sha1sum follows them; failures show on open.
      if (!recursive_ || path == "-" || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        entry = Make(WalkEntry::Kind::kFile, std::move(path));
        return true;
      }
      if (!Enter(path, path.ends_with('/') ? path : path + '/', entry)) return true;
      continue;
    }

    Frame& frame = stack_.back();
    if (frame.next == frame.children.size()) {
      // Back to the parent, whose next already points past this directory.
      stack_.pop_back();
      continue;
    }
    // Advanced before the child is looked at, so a child that fails is not tried again.
    const Child& child = frame.children[frame.next++];
    std::string path = frame.prefix + child.name;
    unsigned char type = child.type;
    struct stat st {};
    // Some file systems leave the type out of the listing. lstat, not stat, so that a link still
    // reaches the follow_ check below.
    if (type == DT_UNKNOWN) {
      if (::lstat(path.c_str(), &st) != 0) {
        entry = Make(WalkEntry::Kind::kError, std::move(path), SysErrorMessage(errno));
        return true;
      }
      // DT_FIFO stands here for anything that is not a directory, a regular file or a link.
      type = S_ISDIR(st.st_mode)   ? DT_DIR
             : S_ISREG(st.st_mode) ? DT_REG
             : S_ISLNK(st.st_mode) ? DT_LNK
                                   : DT_FIFO;
    }
    if (type == DT_LNK) {
      if (!follow_) {
        entry = Make(WalkEntry::Kind::kNote, std::move(path), kLinkNotFollowed);
        return true;
      }
      // Two identities are needed: the target's, in st, shows whether there is a loop, and the
      // link's own tells whether that loop was already reported.
      struct stat link {};
      ::lstat(path.c_str(), &link);
      if (::stat(path.c_str(), &st) != 0) {
        entry = Make(WalkEntry::Kind::kError, std::move(path), SysErrorMessage(errno));
        return true;
      }
      // In a directory d, a link d/up to "." leads back to d, which is on the stack. A link to a
      // directory outside the current chain is entered like any other.
      if (S_ISDIR(st.st_mode) && IsAncestor(st.st_dev, st.st_ino)) {
        // Every way round the loop ends at the same link: say so once.
        if (!reportedLoops_.insert({link.st_dev, link.st_ino}).second) continue;
        entry = Make(WalkEntry::Kind::kError, std::move(path), "symbolic link loop, skipped");
        return true;
      }
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_FIFO;
    }
    if (type == DT_DIR) {
      if (!Enter(path, path + '/', entry)) return true;
      continue;
    }
    // Reported without being opened: opening a FIFO for reading would wait for a writer.
    if (type != DT_REG) {
      entry = Make(WalkEntry::Kind::kError, std::move(path), kNotRegular);
      return true;
    }
    entry = Make(WalkEntry::Kind::kFile, std::move(path));
    // Tells a file the walk found from one named as an operand.
    entry.listed = true;
    return true;
  }
}

}  // namespace tsha::cmd
