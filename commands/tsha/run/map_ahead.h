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
// the file shrank. fd's offset is left as it was. With filter, the mapping
// thread also runs the collision filter over each piece, so that the hashing
// thread only compresses: masks then holds
// TCollisionDetector::FilterAhead's words for the piece at its offset from
// begin (null without filter).
using MappedConsumer =
    std::function<void(std::span<const std::byte> piece, const std::uint32_t* masks)>;
MappedOutcome HashMapped(int fd, std::uint64_t begin, std::uint64_t end,
                         const MappedConsumer& consume, bool filter = false);

// Whether this build hashes large files from mappings at all (where it does
// not, HashMapped hands on nothing and the caller reads).
bool MapsLargeFiles();

// The most bytes mapped at any time, beside the one window's address space.
// 4 MiB ahead: with the filter the mapping thread is nearly as busy as the
// hashing thread, and a shorter lead stalls the hashing at every preemption
// on a loaded machine.
inline constexpr std::size_t kMappedPiece = 256 * 1024;
inline constexpr std::size_t kPiecesAhead = 16;

}  // namespace tsha::cmd
