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
//
// A filter works on groups of Width blocks in Width stages, so that a
// compression path can take one stage between two blocks and the vector
// units do the filter's work while the rounds wait on their latency: stage 0
// loads and expands the words, the others evaluate the vectors part by part.
struct FilterGroup {
  alignas(64) unsigned char Words[80 * 32];  // the filter's own layout
  std::uint32_t Masks[8];
};

struct FilterPath {
  const char* Name;
  std::size_t Width;  // blocks per group, 1 to 8
  // Stage 0..Width-1 of the group of Blocks (1..Width) blocks at Data; the
  // masks are complete in Group after the last.
  void (*Stage)(const std::uint8_t* Data, std::size_t Blocks, int Stage, FilterGroup* Group);
  // Every mask of Blocks blocks at once, when nothing runs beside.
  void (*Masks)(const std::uint8_t* Data, std::size_t Blocks, std::uint32_t* Masks);
  bool (*Available)();
};

// Every mask of Blocks blocks at once.
void FilterMasks(const FilterPath& Filter, const std::uint8_t* Data, std::size_t Blocks,
                 std::uint32_t* Masks);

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
