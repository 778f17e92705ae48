// The message schedule four words at a time, written once over a vector type
// V whose 128-bit lanes each hold four words of one block (one block for
// SSSE3, two side by side for AVX2). Internal linkage for the same reason as
// simd_rounds.h.
#pragma once

#include <cstdint>

#include "constants.h"
#include "simd_rounds.h"

namespace tsha::detail {
namespace {

// X[k] holds W[4k..4k+3], W[4k] in the lowest word of each lane.
//
// From W[32] on the schedule also obeys W[t] = W[t-6] ^ W[t-16] ^ W[t-28] ^
// W[t-32] (rotated by 2 for SHA-1): the FIPS recurrence applied to itself. Its
// nearest term is 6 back, so four words come out at once with no fix-up.
// Below W[32] the FIPS recurrence is used and the one word that depends on
// the vector being computed, W[t+3] on W[t], is mended afterwards.
template <bool Sha1, class V>
struct Schedule {
  using T = typename V::T;

  template <int n>
  TSHA_INLINE static T Rol(T x) {
    if constexpr (Sha1)
      return V::template Rol<n>(x);
    else
      return x;
  }

  template <int k>
  TSHA_INLINE static T Next(const T* X) {
    if constexpr (k < 8) {
      // W[t-3], W[t-2], W[t-1] and, for now, 0 where W[t] belongs.
      const T r = Rol<1>(V::Xor(V::Xor(V::ShrBytes4(X[k - 1]), X[k - 2]),
                                V::Xor(V::AlignR8(X[k - 3], X[k - 4]), X[k - 4])));
      return V::Xor(r, Rol<1>(V::ShlBytes12(r)));
    } else {
      return Rol<2>(
          V::Xor(V::Xor(V::AlignR8(X[k - 1], X[k - 2]), X[k - 4]), V::Xor(X[k - 7], X[k - 8])));
    }
  }

  template <int k, class Out>
  TSHA_INLINE static void Emit(T (&X)[20], Out& Wk) {
    if constexpr (k >= 4) X[k] = Next<k>(X);
    Wk.Store(k, V::Add(X[k], V::Set1(kRoundConstants[k / 5])));
    KeepInMemory(Wk);
  }

  // Loads one 64-byte block per lane and writes its first 16 words plus K.
  template <class Out>
  TSHA_INLINE static void Load(const std::uint8_t* Data, T (&X)[20], Out& Wk) {
    for (int k = 0; k < 4; ++k) X[k] = V::LoadBigEndian(Data + 16 * k);
    Emit<0>(X, Wk);
    Emit<1>(X, Wk);
    Emit<2>(X, Wk);
    Emit<3>(X, Wk);
  }

  // A hook for Rounds80 that computes the rest of the schedule on the way:
  // before round group g, the vector of group g + 4. X[16..19] end as the
  // last 16 words of W itself.
  template <class Out>
  struct Ahead {
    T (&X)[20];
    Out& Wk;
    template <int g>
    TSHA_INLINE void At() {
      if constexpr (g + 4 < 20) Emit<g + 4>(X, Wk);
    }
  };
};

}  // namespace
}  // namespace tsha::detail
