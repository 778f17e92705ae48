// Opens a file a directory listing named. What the listing said may be stale:
// the entry can have been swapped since for a FIFO, a device or a symbolic
// link, so the open itself must neither block nor follow, and the type that
// counts is the one of the descriptor.
#pragma once

#include <sys/stat.h>

#include <string>

namespace tsha::cmd {

struct WalkedOpen {
  enum class Result {
    kOpened,   // fd is a regular file, ready for blocking reads
    kLink,     // now a symbolic link, left alone as the walk leaves links
    kSkipped,  // now something other than a regular file
    kFailed,   // the open failed; error says why
  };
  Result result = Result::kFailed;
  int fd = -1;
  int error = 0;
  struct stat st {};  // of fd, when opened
};

// follow: -L, so a link is followed (to a regular file only).
WalkedOpen OpenWalked(const std::string& path, bool follow);

}  // namespace tsha::cmd
