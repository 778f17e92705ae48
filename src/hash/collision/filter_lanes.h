// The filter over a vector type L, one block a lane: load the blocks' words
// across the lanes, expand them as far as the conditions read,
// and evaluate the generated conditions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tables.h"

namespace tsha::detail::collision {

// L: V, kWidth, Load(Data, W) (W[0..15] of kWidth consecutive blocks) and
// Store(mask, Masks), besides what FilterMask needs.
template <class L>
void LaneMasks(const std::uint8_t* Data, std::size_t Blocks, std::uint32_t* Masks) {
  using V = typename L::V;
  constexpr std::size_t n = L::kWidth;
  const auto group = [](const std::uint8_t* p, std::uint32_t* out) {
    V W[kFilterWords];
    L::Load(p, W);
    for (int t = 16; t < kFilterWords; ++t)
      W[t] = L::template Rotl<1>(L::Xor(L::Xor(W[t - 3], W[t - 8]), L::Xor(W[t - 14], W[t - 16])));
    L::Store(FilterMask<L>(W), out);
  };
  std::size_t i = 0;
  for (; i + n <= Blocks; i += n) group(Data + 64 * i, Masks + i);
  if (i < Blocks) {
    // The last few blocks in lanes of their own; the zero lanes are dropped.
    std::uint8_t tail[64 * n] = {};
    std::uint32_t masks[n];
    std::memcpy(tail, Data + 64 * i, 64 * (Blocks - i));
    group(tail, masks);
    std::memcpy(Masks + i, masks, sizeof *masks * (Blocks - i));
  }
}

}  // namespace tsha::detail::collision
