// Replaces a file as one step, so that a failed write (a full disk, a file
// size limit) leaves the earlier file as it was instead of a partial one.
#pragma once

#include <string>
#include <string_view>

namespace tsha::design {

// Writes data to a new hidden file in path's folder, flushes it to disk,
// closes it and renames it over path (keeping an existing file's permission
// bits). On any failure the new file is removed, path is unchanged, and
// std::runtime_error says "PATH: cannot write: REASON". A path that is a
// device or FIFO is written in place; a symbolic link is written through.
void ReplaceFile(const std::string& path, std::string_view data);

}  // namespace tsha::design
