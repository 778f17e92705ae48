// The filter over a vector type L, one block a lane: load the blocks' words
// across the lanes, expand them as far as the conditions read,
// and evaluate the generated conditions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "detect.h"

#include "tables.h"

namespace tsha::detail::collision {

// L: V, kWidth, Load(Data, W) (W[0..15] of kWidth consecutive blocks) and
// Store(mask, Masks), besides what FilterPart needs.
template <class L, int... P>
[[gnu::always_inline]] inline typename L::V Parts(const typename L::V* W,
                                                  std::integer_sequence<int, P...>) {
  typename L::V mask = L::Splat(0);
  ((mask = L::Or(mask, FilterPart<L, P>(W))), ...);
  return mask;
}

// Parts First..Last-1.
template <class L, int First, int Last>
[[gnu::always_inline]] inline typename L::V PartRange(const typename L::V* W) {
  return []<int... P>(const typename L::V* w, std::integer_sequence<int, P...>) {
    return Parts<L>(w, std::integer_sequence<int, (First + P)...>{});
  }
  (W, std::make_integer_sequence<int, Last - First>{});
}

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

template <class L>
void LaneStage(const std::uint8_t* Data, std::size_t Blocks, int Stage, FilterGroup* Group) {
  using V = typename L::V;
  constexpr int n = static_cast<int>(L::kWidth);
  static_assert(sizeof(V) * kFilterWords <= sizeof Group->Words && n <= 8);
  V* W = reinterpret_cast<V*>(Group->Words);
  V mask = L::Splat(0);
  if (Stage == 0) {
    if (Blocks == L::kWidth) {
      L::Load(Data, W);
    } else {
      // The last few blocks in lanes of their own; the zero lanes are dropped.
      std::uint8_t tail[64 * n] = {};
      std::memcpy(tail, Data, 64 * Blocks);
      L::Load(tail, W);
    }
    for (int t = 16; t < kFilterWords; ++t)
      W[t] = L::template Rotl<1>(L::Xor(L::Xor(W[t - 3], W[t - 8]), L::Xor(W[t - 14], W[t - 16])));
    for (auto& m : Group->Masks) m = 0;
    if constexpr (n == 1) mask = PartRange<L, 0, kFilterParts>(W);
  }
  if constexpr (n > 1) {
    // Stages 1..n-1 take the parts in about equal shares.
    static_assert(n - 1 <= kFilterParts);
    constexpr auto first = [](int s) { return (s - 1) * kFilterParts / (n - 1); };
    [&]<int... S>(std::integer_sequence<int, S...>) {
      ((Stage == S + 1 ? (void)(mask = PartRange<L, first(S + 1), first(S + 2)>(W)) : (void)0),
       ...);
    }
    (std::make_integer_sequence<int, n - 1>{});
  }
  std::uint32_t masks[n];
  L::Store(mask, masks);
  for (int k = 0; k < n; ++k) Group->Masks[k] |= masks[k];
}

}  // namespace tsha::detail::collision
