// The collision detector, differentially: on every compression path and
// every filter this CPU runs, fed in pieces, it must give the flags and the
// digest of the plain reference detector (every vector at every block, no
// filter), and every filter must give the masks of the bit conditions read
// straight from the tables.
//
// Input: byte 0 holds the options (bit 0 safe hashing, bit 1 reduced-round),
// byte 1 the piece size; the rest is the message (at most 4 KiB are used).
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "collision/detect.h"
#include "collision_reference.h"
#include "compress.h"
#include "tsha/collision.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const bool safe = (data[0] & 1) != 0;
  const bool reduced = (data[0] & 2) != 0;
  const std::size_t piece = std::size_t{data[1]} + 1;
  const std::vector<std::uint8_t> m(data + 2, data + 2 + std::min<std::size_t>(size - 2, 4096));
  const collision_ref::Result expected = collision_ref::Detect(m, safe, reduced);

  namespace dc = tsha::detail::collision;
  const std::size_t blocks = m.size() / 64;
  std::vector<std::uint32_t> masks(blocks);
  for (const dc::FilterPath* filter : dc::Filters()) {
    if (!filter->Available()) continue;
    dc::FilterMasks(*filter, m.data(), blocks, masks.data());
    for (std::size_t k = 0; k < blocks; ++k)
      if (masks[k] != collision_ref::ConditionsMask(m.data() + 64 * k)) std::abort();
    dc::ForceFilterForTesting(filter);
    for (const tsha::detail::Backend* path : tsha::detail::Backends()) {
      if (!path->Available()) continue;
      tsha::detail::ForcePathForTesting(path);
      tsha::TCollisionDetector d;
      d.SetSafeHash(safe);
      d.SetReducedRound(reduced);
      d.Init();
      for (std::size_t pos = 0; pos < m.size(); pos += piece)
        d.Update(m.data() + pos, std::min(piece, m.size() - pos));
      if (d.Finish() != expected.Digest) std::abort();
      if (d.FirstDetectedBlock() != expected.First) std::abort();
    }
  }
  tsha::detail::ForcePathForTesting(nullptr);
  dc::ForceFilterForTesting(nullptr);
  return 0;
}
