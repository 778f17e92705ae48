// The filter one block at a time in 32-bit words: for any CPU.
#include <bit>

#include "detect.h"
#include "filter_lanes.h"

namespace tsha::detail::collision {
namespace {

// Runs the lane templates with a plain 32-bit word as a vector of one lane, so that a single stage
// loads, expands and evaluates everything. Beside it stands a pass-through filter that reads no
// data and sets every mask bit.
struct Scalar {
  using V = std::uint32_t;
  static constexpr std::size_t kWidth = 1;
  static V Xor(V a, V b) { return a ^ b; }
  static V And(V a, V b) { return a & b; }
  static V Or(V a, V b) { return a | b; }
  static V Splat(std::uint32_t c) { return c; }
  template <int N>
  static V Rotl(V x) {
    return std::rotl(x, N);
  }
  static V Survives(V Violations, std::uint32_t Bit) { return Violations == 0 ? Bit : 0; }
  static void Load(const std::uint8_t* p, V* W) {
    for (int t = 0; t < 16; ++t, p += 4) W[t] = V{p[0]} << 24 | V{p[1]} << 16 | V{p[2]} << 8 | p[3];
  }
  static void Store(V Mask, std::uint32_t* Masks) { *Masks = Mask; }
};

bool Always() {
  return true;
}

// Sets all eight masks whatever the stage or block count, so every block goes on to the check.
void AllVectors(const std::uint8_t*, std::size_t, int, FilterGroup* Group) {
  for (auto& m : Group->Masks) m = ~std::uint32_t{0};
}

void AllMasks(const std::uint8_t*, std::size_t Blocks, std::uint32_t* Masks) {
  for (std::size_t k = 0; k < Blocks; ++k) Masks[k] = ~std::uint32_t{0};
}

}  // namespace

const FilterPath kPortableFilter = {"portable", 1, LaneStage<Scalar>, LaneMasks<Scalar>, Always};
// It is absent from the list that Filters returns, so it has to be forced to become active.
const FilterPath kNoFilter = {"none", 1, AllVectors, AllMasks, Always};

}  // namespace tsha::detail::collision
