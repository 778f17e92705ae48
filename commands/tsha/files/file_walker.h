// The files named on the command line, and with -r those under each named
// directory, depth first in byte order of their names. Lazy: it holds one
// directory listing per level, never the whole tree.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "directory_lister.h"

namespace tsha::cmd {

// What the walk says of the entries it leaves alone.
inline constexpr const char* kNotRegular = "not a regular file, skipped";
inline constexpr const char* kLinkNotFollowed = "symbolic link, not followed";

struct WalkEntry {
  enum class Kind {
    kFile,   // to be hashed (any failure shows when it is opened)
    kError,  // reported, and the run fails
    kNote,   // reported only (a symbolic link left alone)
  };
  Kind kind = Kind::kFile;
  std::string path;
  std::string reason;
  bool listed = false;  // found in a directory listing, not named as an operand
};

class FileWalker {
 public:
  // Recursive with no operands walks the current directory, naming its files
  // without "./", as grep -r does.
  FileWalker(std::vector<std::string> operands, bool recursive, bool follow);

  // False once every operand is done.
  bool Next(WalkEntry& entry);

 private:
  struct Frame {
    std::string prefix;  // the directory's path with a trailing '/'
    std::vector<DirectoryEntry> children;
    std::size_t next = 0;
    FileId id;
  };

  // Opens a directory and lists it; false (with entry set) when it cannot.
  // prefix: what names under it start with.
  bool Enter(const std::string& path, std::string prefix, WalkEntry& entry);
  bool IsAncestor(const FileId& id) const;

  std::vector<std::string> operands_;
  std::size_t nextOperand_ = 0;
  bool recursive_;
  bool follow_;
  bool walkCurrent_;
  std::vector<Frame> stack_;
  std::set<FileId> reportedLoops_;
};

}  // namespace tsha::cmd
