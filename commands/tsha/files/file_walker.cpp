/*
 * Turns operands into a stream of entries, one for each call of Next. stack_ holds the open
 * directories from the outermost down, each with its sorted children and the index of the next
 * one; when it is empty, Next takes the current directory or the next operand. Enter lists a
 * directory and pushes its frame, so its contents come out before the siblings that follow it. The
 * ids on the stack also reveal a directory that contains itself.
 */
#include "file_walker.h"

#include <algorithm>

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

bool FileWalker::IsAncestor(const FileId& id) const {
  return std::any_of(stack_.begin(), stack_.end(), [&](const Frame& f) { return f.id == id; });
}

// The prefix fixes how children are named: operand "src" gives "src/" and so "src/a", while "."
// comes with an empty prefix and gives plain "a". Nothing is pushed on failure.
bool FileWalker::Enter(const std::string& path, std::string prefix, WalkEntry& entry) {
  Frame frame;
  frame.prefix = std::move(prefix);
  bool loop = false;
  std::string error = ListDirectory(
      path,
      [&](const FileId& id) {
        frame.id = id;
        loop = IsAncestor(id);  // a bind mount of an ancestor
        return !loop;
      },
      frame.children);
  if (loop) error = "directory loop, skipped";
  if (!error.empty()) {
    entry = Make(WalkEntry::Kind::kError, path, std::move(error));
    return false;
  }
  std::sort(frame.children.begin(), frame.children.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  stack_.push_back(std::move(frame));
  return true;
}

bool FileWalker::Next(WalkEntry& entry) {
  for (;;) {
    if (stack_.empty()) {
      if (walkCurrent_) {
        walkCurrent_ = false;
        // A failed Enter still returns true, because entry now carries an error to report; false
        // is kept for the end.
        if (!Enter(".", "", entry)) return true;
        continue;
      }
      if (nextOperand_ == operands_.size()) return false;
      std::string path = std::move(operands_[nextOperand_++]);
      // Operands are followed, as sha1sum follows them; failures show on open.
      if (!recursive_ || path == "-" || Examine(path, true).type != FileType::kDirectory) {
        entry = Make(WalkEntry::Kind::kFile, std::move(path));
        return true;
      }
      if (!Enter(path, EndsWithSeparator(path) ? path : path + '/', entry)) return true;
      continue;
    }

    Frame& frame = stack_.back();
    if (frame.next == frame.children.size()) {
      stack_.pop_back();
      continue;
    }
    const DirectoryEntry& child = frame.children[frame.next++];
    std::string path = frame.prefix + child.name;
    FileType type = child.type;
    // Examined without following, so that a link still shows as a link and meets the test below.
    if (type == FileType::kUnknown) {
      Examined what = Examine(path, false);
      if (!what.error.empty()) {
        entry = Make(WalkEntry::Kind::kError, std::move(path), std::move(what.error));
        return true;
      }
      type = what.type;
    }
    if (type == FileType::kLink) {
      if (!follow_) {
        entry = Make(WalkEntry::Kind::kNote, std::move(path), kLinkNotFollowed);
        return true;
      }
      // The link's own id, not its target's, is the key: two links to one ancestor are each
      // reported.
      const FileId link = Examine(path, false).id;
      Examined target = Examine(path, true);
      if (!target.error.empty()) {
        entry = Make(WalkEntry::Kind::kError, std::move(path), std::move(target.error));
        return true;
      }
      if (target.type == FileType::kDirectory && IsAncestor(target.id)) {
        // Every way round the loop ends at the same link: say so once.
        if (!reportedLoops_.insert(link).second) continue;
        entry = Make(WalkEntry::Kind::kError, std::move(path), "symbolic link loop, skipped");
        return true;
      }
      type = target.type;
    }
    if (type == FileType::kDirectory) {
      // Enter may move the storage of stack_, so frame must not be used after this call.
      if (!Enter(path, path + '/', entry)) return true;
      continue;
    }
    if (type != FileType::kRegular) {
      entry = Make(WalkEntry::Kind::kError, std::move(path), kNotRegular);
      return true;
    }
    entry = Make(WalkEntry::Kind::kFile, std::move(path));
    entry.listed = true;
    return true;
  }
}

}  // namespace tsha::cmd
