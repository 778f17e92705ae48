// A large regular file hashed straight from mappings of it: no copy out of
// the page cache, while a second thread maps and populates the next stretch
// and drops what is hashed, so that few pages are mapped at any time. One
// implementation per system; where there is none, nothing is mapped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace tsha::cmd {

struct MappedOutcome {
  std::uint64_t consumed = 0;  // bytes handed on, from begin
  bool shrank = false;         // the file was cut under the mapping
};

// Hands the bytes [begin, end) of the regular file fd to consume, in order
// and in pieces. Stops short where the system will not map (the caller reads
// on from begin + consumed; at once on a system without mappings) or where
// the file shrank. fd's offset is left as it was.
MappedOutcome HashMapped(int fd, std::uint64_t begin, std::uint64_t end,
                         const std::function<void(std::span<const std::byte>)>& consume);

// The most bytes mapped at any time, beside the one window's address space.
inline constexpr std::size_t kMappedPiece = 256 * 1024;
inline constexpr std::size_t kPiecesAhead = 4;

}  // namespace tsha::cmd
