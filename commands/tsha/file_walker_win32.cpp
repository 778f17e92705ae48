/*
 * Produces one entry per call of Next from the operands and, when recursive, from the directories
 * below them. The pending directories are kept as frames on a stack, each with its sorted children
 * and the position reached, so a call picks up where the last one stopped. Files and directories
 * are told apart by volume serial number and file index, read from a handle by Identify. Enter
 * compares that identity with the frames on the stack before it lists a directory, which is what
 * keeps the walk finite.
 */
#include "file_walker.h"

#include <algorithm>

#include "wide_win32.h"

namespace tsha::cmd {
namespace {

// What a listing says of an entry. A reparse point (a symbolic link or a
// junction) is what a symbolic link is to the Linux walk.
enum : unsigned char { kRegular, kDirectory, kLink, kOther };

WalkEntry Make(WalkEntry::Kind kind, std::string path, std::string reason = {}) {
  WalkEntry entry;
  entry.kind = kind;
  entry.path = std::move(path);
  entry.reason = std::move(reason);
  return entry;
}

// The order matters: a junction carries both the reparse point and the directory attribute (0x400
// | 0x10). Testing for a directory first would walk into it without asking follow_.
unsigned char TypeOf(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return kLink;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return kDirectory;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return kOther;
  return kRegular;
}

// The volume and file index of what path names; follow: through a reparse
// point to its target. False with the Win32 error when it cannot be opened.
bool Identify(const std::string& path, bool follow, BY_HANDLE_FILE_INFORMATION& info,
              DWORD& error) {
  // An access of 0 is enough to query attributes, and full sharing keeps the open from clashing
  // with other users of the file. Without FILE_FLAG_BACKUP_SEMANTICS a directory cannot be opened
  // at all.
  const HANDLE h = ::CreateFileW(
      Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
      nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = ::GetLastError();
    return false;
  }
  const bool ok = ::GetFileInformationByHandle(h, &info) != 0;
  // Fetched before CloseHandle, which may replace the last error.
  error = ok ? 0 : ::GetLastError();
  ::CloseHandle(h);
  return ok;
}

// Widened before the shift, since shifting a 32-bit value by 32 is undefined. High 1 and low 2
// give 0x100000002.
std::uint64_t IndexOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
}

}  // namespace

FileWalker::FileWalker(std::vector<std::string> operands, bool recursive, bool follow)
    : operands_(std::move(operands)),
      recursive_(recursive),
      follow_(follow),
      walkCurrent_(recursive && operands_.empty()) {}

// A file index means something only within its volume, so both parts are compared.
bool FileWalker::IsAncestor(std::uint64_t dev, std::uint64_t ino) const {
  return std::any_of(stack_.begin(), stack_.end(),
                     [&](const Frame& f) { return f.dev == dev && f.ino == ino; });
}

// On success the new frame is on top of the stack. On false the stack is unchanged and entry holds
// the error, which Next returns as it stands.
bool FileWalker::Enter(const std::string& path, std::string prefix, WalkEntry& entry) {
  BY_HANDLE_FILE_INFORMATION info{};
  DWORD error = 0;
  if (!Identify(path, true, info, error)) {
    entry = Make(WalkEntry::Kind::kError, path, Win32Message(error));
    return false;
  }
  Frame frame;
  frame.prefix = std::move(prefix);
  frame.dev = info.dwVolumeSerialNumber;
  frame.ino = IndexOf(info);
  if (IsAncestor(frame.dev, frame.ino)) {
    entry = Make(WalkEntry::Kind::kError, path, "directory loop, skipped");
    return false;
  }
  WIN32_FIND_DATAW found{};
  // The call takes a pattern rather than a directory, and already delivers the first match; hence
  // the do-while, which handles that match before asking for another.
  const HANDLE find = ::FindFirstFileW(Wide(path + "\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) {
    entry = Make(WalkEntry::Kind::kError, path, Win32Message(::GetLastError()));
    return false;
  }
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..")
      frame.children.push_back({Narrow(name), TypeOf(found.dwFileAttributes)});
  } while (::FindNextFileW(find, &found) != 0);
  // FindNextFileW returns 0 at the end as well as on failure; only ERROR_NO_MORE_FILES means the
  // listing is complete. It is read before FindClose can change it.
  const DWORD readError = ::GetLastError();
  ::FindClose(find);
  if (readError != ERROR_NO_MORE_FILES) {
    entry = Make(WalkEntry::Kind::kError, path, Win32Message(readError));
    return false;
  }
  // Ordered by the bytes of the narrowed names, whatever order the file system lists them in.
  std::sort(frame.children.begin(), frame.children.end(),
            [](const Child& a, const Child& b) { return a.name < b.name; });
  stack_.push_back(std::move(frame));
  return true;
}

// Each turn of the loop either returns an entry or changes the stack and goes round again. False
// means that no frame and no operand is left.
bool FileWalker::Next(WalkEntry& entry) {
  for (;;) {
    if (stack_.empty()) {
      if (walkCurrent_) {
        walkCurrent_ = false;
        if (!Enter(".", "", entry)) return true;
        continue;
      }
      if (nextOperand_ == operands_.size()) return false;
      std::string path = std::move(operands_[nextOperand_++]);
      BY_HANDLE_FILE_INFORMATION info{};
      DWORD error = 0;
      // Operands are followed, as sha1sum follows them; failures show on open.
      if (!recursive_ || path == "-" || !Identify(path, true, info, error) ||
          (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        entry = Make(WalkEntry::Kind::kFile, std::move(path));
        return true;
      }
      // Either separator counts: "C:\data\" is kept as it is and gives "C:\data\a", while "data"
      // gives "data/a".
      const bool ends = path.ends_with('/') || path.ends_with('\\');
      if (!Enter(path, ends ? path : path + '/', entry)) return true;
      continue;
    }

    Frame& frame = stack_.back();
    if (frame.next == frame.children.size()) {
      stack_.pop_back();
      continue;
    }
    // path and type are copies, so nothing below needs this frame once Enter has pushed another.
    const Child& child = frame.children[frame.next++];
    std::string path = frame.prefix + child.name;
    unsigned char type = child.type;
    if (type == kLink) {
      if (!follow_) {
        entry = Make(WalkEntry::Kind::kNote, std::move(path), kLinkNotFollowed);
        return true;
      }
      // The target's identity detects the loop; the link's own is the key that keeps it from being
      // reported twice.
      BY_HANDLE_FILE_INFORMATION link{};
      BY_HANDLE_FILE_INFORMATION target{};
      DWORD error = 0;
      Identify(path, false, link, error);
      if (!Identify(path, true, target, error)) {
        entry = Make(WalkEntry::Kind::kError, std::move(path), Win32Message(error));
        return true;
      }
      // The target may carry the reparse attribute itself. Left in, TypeOf would answer kLink
      // again and the entry would end up as not regular.
      type = TypeOf(target.dwFileAttributes & ~DWORD{FILE_ATTRIBUTE_REPARSE_POINT});
      // Only a directory on the current chain makes a loop; other targets are walked or hashed
      // under the link's path.
      if (type == kDirectory && IsAncestor(target.dwVolumeSerialNumber, IndexOf(target))) {
        // Every way round the loop ends at the same link: say so once.
        if (!reportedLoops_.insert({link.dwVolumeSerialNumber, IndexOf(link)}).second) continue;
        entry = Make(WalkEntry::Kind::kError, std::move(path), "symbolic link loop, skipped");
        return true;
      }
    }
    if (type == kDirectory) {
      if (!Enter(path, path + '/', entry)) return true;
      continue;
    }
    // Devices end here, whether listed directly or reached through a link.
    if (type != kRegular) {
      entry = Make(WalkEntry::Kind::kError, std::move(path), kNotRegular);
      return true;
    }
    entry = Make(WalkEntry::Kind::kFile, std::move(path));
    // Set for files found by walking, not for operands.
    entry.listed = true;
    return true;
  }
}

}  // namespace tsha::cmd
