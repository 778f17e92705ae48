// What the file walk asks of the system: what a path is, and what a
// directory holds. Failures come back in the system's own words.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tsha::cmd {

// A symbolic link, or on Windows any reparse point (a junction too), is a
// kLink. kUnknown: the listing did not say.
enum class FileType : unsigned char { kUnknown, kRegular, kDirectory, kLink, kOther };

// What tells one directory from another: device (volume) and inode (index).
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  auto operator<=>(const FileId&) const = default;
};

struct DirectoryEntry {
  std::string name;
  FileType type;
};

struct Examined {
  FileType type = FileType::kUnknown;
  FileId id;
  std::string error;  // why path could not be examined; empty when it was
};

// follow: through a symbolic link to what it names.
Examined Examine(const std::string& path, bool follow);

// Lists a directory, without "." and "..", in no order. admit is shown the
// directory's identity before anything is read; false stops there. Returns
// why the directory could not be opened or read, empty when it could.
std::string ListDirectory(const std::string& path, const std::function<bool(const FileId&)>& admit,
                          std::vector<DirectoryEntry>& entries);

// Whether names under path need no separator between.
bool EndsWithSeparator(const std::string& path);

}  // namespace tsha::cmd
