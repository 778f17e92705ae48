// The collision detector's parts below the public class: the scalar check of
// one block, and the filters that pick the rare blocks worth checking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tsha::detail::collision {

// Checks the block at Block, compressed from the chaining value In to Out,
// against every disturbance vector whose bit is set in Mask, in table order,
// and returns whether one hit. On a hit with SafeHash, Out becomes the block
// compressed twice more on top of it.
bool CheckBlock(const std::uint32_t In[5], std::uint32_t Out[5], const std::uint8_t* Block,
                std::uint32_t Mask, bool ReducedRound, bool SafeHash);

// A filter writes for each of Blocks consecutive 64-byte blocks of Data the
// mask of vectors whose bit conditions all hold (bit n: vector n). A block
// that follows a vector's path always meets its conditions, so a block with
// mask 0 cannot hit; about 5 in 100 random blocks have a nonzero mask.
struct FilterPath {
  const char* Name;
  void (*Masks)(const std::uint8_t* Data, std::size_t Blocks, std::uint32_t* Masks);
  bool (*Available)();
};

extern const FilterPath kPortableFilter;
extern const FilterPath kSsse3Filter;
extern const FilterPath kAvx2Filter;
extern const FilterPath kNeonFilter;
// Every vector for every block: the check without its filter, for tests.
extern const FilterPath kNoFilter;

// The filters built in, widest first; the portable one last.
std::span<const FilterPath* const> Filters();
// The widest filter this CPU runs, or the one forced for testing.
const FilterPath& ActiveFilter();
// Test and benchmark hook; nullptr goes back to the CPU's choice.
void ForceFilterForTesting(const FilterPath* Filter);

}  // namespace tsha::detail::collision
