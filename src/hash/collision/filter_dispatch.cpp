// The ladder of filters, widest first, and the choice among them.
#include <array>
#include <atomic>

#include "detect.h"

namespace tsha::detail::collision {
namespace {

// Lists the filters the build enables and picks the one to run: a forced one if set, otherwise the
// first in the list that reports itself available. The order therefore decides the choice.
constexpr std::array kFilters = {
#if defined(TSHA_HAVE_AVX2_FILTER)
    &kAvx2Filter,
#endif
#if defined(TSHA_HAVE_SSSE3_FILTER)
    &kSsse3Filter,
#endif
#if defined(TSHA_HAVE_NEON_FILTER)
    &kNeonFilter,
#endif
    &kPortableFilter,
};

// Null means that nothing is forced.
std::atomic<const FilterPath*> gForced{nullptr};

const FilterPath& Widest() {
  for (const FilterPath* f : kFilters)
    if (f->Available()) return *f;
  return kPortableFilter;
}

}  // namespace

std::span<const FilterPath* const> Filters() {
  return kFilters;
}

const FilterPath& ActiveFilter() {
  // Read on every call, so forcing takes effect at the next one, while the CPU's choice below is
  // made once and kept.
  if (const FilterPath* forced = gForced.load(std::memory_order_acquire)) return *forced;
  static const FilterPath& chosen = Widest();
  return chosen;
}

void FilterMasks(const FilterPath& Filter, const std::uint8_t* Data, std::size_t Blocks,
                 std::uint32_t* Masks) {
  Filter.Masks(Data, Blocks, Masks);
}

void ForceFilterForTesting(const FilterPath* Filter) {
  gForced.store(Filter, std::memory_order_release);
}

}  // namespace tsha::detail::collision
