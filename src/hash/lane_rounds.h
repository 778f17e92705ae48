// The 80 steps on vectors of lanes, one message per 32-bit lane, written once
// over a vector type V that each lane path supplies from its own file:
//   V::T, Add, Xor, And, Or, Rol<n>, Set1, Load, Store, and
//   LoadBlocks(W, Data, Offset): word t of the block at Data[l] + Offset, read
//   big-endian, into lane l of W[t], for t < 16.
// A V that has Ternary<table>(a, b, c), any function of three inputs in one
// instruction (its result for bits a, b, c is bit 4a + 2b + c of table), has
// each step's function and the schedule's first three terms go through it.
// Every function here is a template on V, and each V lives in an unnamed
// namespace, so the builds for different instruction sets never share code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace tsha::detail::lanes {

template <class V>
concept HasTernary = requires(typename V::T a) {
  V::template Ternary<0>(a, a, a);
};

template <class V, bool Sha1, int t>
[[gnu::always_inline]] inline void Step(typename V::T* A, typename V::T* W) {
  using T = typename V::T;
  // The working words rotate through the five slots instead of moving.
  constexpr int v = (5 - t % 5) % 5, w = (v + 1) % 5, x = (v + 2) % 5, y = (v + 3) % 5,
                z = (v + 4) % 5;
  constexpr int j = t & 15;
  if constexpr (t >= 16) {
    T s;
    if constexpr (HasTernary<V>)
      s = V::Xor(V::template Ternary<0x96>(W[(t + 13) & 15], W[(t + 8) & 15], W[(t + 2) & 15]),
                 W[j]);
    else
      s = V::Xor(V::Xor(W[(t + 13) & 15], W[(t + 8) & 15]), V::Xor(W[(t + 2) & 15], W[j]));
    W[j] = Sha1 ? V::template Rol<1>(s) : s;
  }
  T f;
  std::uint32_t k;
  if constexpr (t < 20) {
    if constexpr (HasTernary<V>)
      f = V::template Ternary<0xCA>(A[w], A[x], A[y]);  // x where w, else y
    else
      f = V::Xor(V::And(A[w], V::Xor(A[x], A[y])), A[y]);
    k = 0x5A827999u;
  } else if constexpr (t < 40 || t >= 60) {
    if constexpr (HasTernary<V>)
      f = V::template Ternary<0x96>(A[w], A[x], A[y]);
    else
      f = V::Xor(V::Xor(A[w], A[x]), A[y]);
    k = t < 40 ? 0x6ED9EBA1u : 0xCA62C1D6u;
  } else {
    if constexpr (HasTernary<V>)
      f = V::template Ternary<0xE8>(A[w], A[x], A[y]);  // the majority
    else
      f = V::Or(V::And(A[w], A[x]), V::And(A[y], V::Or(A[w], A[x])));
    k = 0x8F1BBCDCu;
  }
  A[z] = V::Add(V::Add(A[z], V::Add(W[j], V::Set1(k))), V::Add(f, V::template Rol<5>(A[v])));
  A[w] = V::template Rol<30>(A[w]);
}

// Every step's state is at hand between steps: after Step<t>, a is
// A[(5 - (t + 1) % 5) % 5] and b, c, d, e the slots after it (mod 5), and
// W[t & 15] holds expanded word t until step t + 16 overwrites it. So the
// states after steps 58 and 65 are A after Step<58> and Step<65>, in each
// lane; a caller that needs them splits the Steps call there.
template <class V, bool Sha1, std::size_t... t>
[[gnu::always_inline]] inline void Steps(typename V::T* A, typename V::T* W,
                                         std::index_sequence<t...>) {
  (Step<V, Sha1, static_cast<int>(t)>(A, W), ...);
}

template <class V, bool Sha1>
void Compress(std::uint32_t* State, const std::uint8_t* const* Data, std::size_t Blocks) {
  using T = typename V::T;
  constexpr std::size_t n = V::kLanes;
  T H[5];
  for (int k = 0; k < 5; ++k) H[k] = V::Load(State + k * n);
  for (std::size_t b = 0; b < Blocks; ++b) {
    T W[16];
    V::LoadBlocks(W, Data, b * 64);
    T A[5] = {H[0], H[1], H[2], H[3], H[4]};
    Steps<V, Sha1>(A, W, std::make_index_sequence<80>{});
    for (int k = 0; k < 5; ++k) H[k] = V::Add(H[k], A[k]);
  }
  for (int k = 0; k < 5; ++k) V::Store(State + k * n, H[k]);
}

}  // namespace tsha::detail::lanes
