// The portable path: plain integer code for every CPU without a faster path.
// Fully unrolled, so that every schedule index and every role of the five
// working values is a constant and the five stay in registers. The schedule
// lives in a local window (never re-read through a pointer that might alias
// the state) and goes to the caller's 16 words once, at the end of the call.
//
// From word 32 on, the schedule also obeys W[t] = W[t-6] ^ W[t-16] ^ W[t-28]
// ^ W[t-32] (rotated by 2 for SHA-1): the recurrence applied to itself. Where
// the window is 32 words (TSHA_SCHEDULE_WINDOW, chosen by CMake per CPU) the
// path takes that form. Its nearest term is six words back, so on 64-bit CPUs
// (TSHA_SCHEDULE_PAIRS, set by CMake) SHA-0 computes two words at once, each
// pair as one 64-bit value through memory; the block is loaded in pairs too.
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "compress.h"
#include "constants.h"
#include TSHA_SCHEDULE_WINDOW

namespace tsha::detail {
namespace {

[[gnu::always_inline]] inline std::uint32_t LoadBigEndian(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

inline constexpr bool kPairs = TSHA_SCHEDULE_PAIRS && kScheduleWindow == 32;

template <bool Sha1>
struct Block {
  // Word t in W[Slot(t)]. A pair (words 2k and 2k+1) is one 64-bit value in
  // the CPU's byte order, word 2k in its high half: on a little-endian CPU the
  // two words of a pair swap places, and a pair of the block needs no more
  // than one byte swap.
  static constexpr int kSwap = kPairs && std::endian::native == std::endian::little;
  static constexpr int Slot(int t) { return (t ^ kSwap) & (kScheduleWindow - 1); }
  std::uint32_t W[kScheduleWindow];

  [[gnu::always_inline]] std::uint64_t Pair(int t) const {
    std::uint64_t x;
    std::memcpy(&x, &W[Slot(t) & ~1], 8);
    return x;
  }
  [[gnu::always_inline]] void SetPair(int t, std::uint64_t x) {
    std::memcpy(&W[Slot(t) & ~1], &x, 8);
  }

  [[gnu::always_inline]] void Load(const std::uint8_t* Data) {
    if constexpr (kPairs) {
      for (int i = 0; i < 16; i += 2)
        SetPair(i,
                std::uint64_t{LoadBigEndian(Data + 4 * i)} << 32 | LoadBigEndian(Data + 4 * i + 4));
    } else {
      for (int i = 0; i < 16; ++i) W[Slot(i)] = LoadBigEndian(Data + 4 * i);
    }
  }

  // Computes schedule word I (from 16 on; it replaces the oldest word of the
  // window).
  template <int I>
  [[gnu::always_inline]] void Compute() {
    if constexpr (I >= 80) {
    } else if constexpr (kPairs && !Sha1 && I >= 32) {
      // Words I and I+1, xored into their slots as one value. (SHA-1's
      // words, each rotated, go one at a time: rotating the two halves of a
      // pair costs more than it saves.)
      if constexpr (I % 2 == 0) {
        const std::uint64_t t = Pair(I - 6) ^ Pair(I - 16) ^ Pair(I - 28);
        SetPair(I, Pair(I) ^ t);
      }
    } else if constexpr (kScheduleWindow == 32 && I >= 32) {
      // Xored into its slot, and rotated there where KeepWordInMemory holds
      // it in memory (32-bit x86: one instruction a word fewer than through
      // a register and a store).
      const std::uint32_t t = W[Slot(I - 6)] ^ W[Slot(I - 16)] ^ W[Slot(I - 28)];
      W[Slot(I)] ^= t;
      KeepWordInMemory(W[Slot(I)]);
      if constexpr (Sha1) W[Slot(I)] = std::rotl(W[Slot(I)], 2);
    } else if constexpr (I >= 16) {
      const std::uint32_t t = W[Slot(I - 3)] ^ W[Slot(I - 8)] ^ W[Slot(I - 14)] ^ W[Slot(I - 16)];
      W[Slot(I)] = Sha1 ? std::rotl(t, 1) : t;
    }
  }

  // Schedule word I, for step I. Each step also computes the word kAhead
  // steps on, so that the out-of-order core finds the schedule's work, which
  // waits on nothing the rounds do, early in the instruction stream.
  // (Measured on x86-64: 10 steps gave about 5% over computing each word
  // in its own step; the window allows up to 13.)
  static constexpr int kAhead = 10;
  template <int I>
  [[gnu::always_inline]] std::uint32_t Word() {
    KeepScheduleInMemory(W);
    const std::uint32_t w = W[Slot(I)];
    Compute<I + kAhead>();
    return w;
  }

  // Step I with the working values in the roles it gives them. The word is
  // added first and alone, so that it comes straight from memory; the
  // chain through a is then rol(a, 5) and one addition.
  template <int I>
  [[gnu::always_inline]] void Step(std::uint32_t a, std::uint32_t& b, std::uint32_t c,
                                   std::uint32_t d, std::uint32_t& e) {
    e += Word<I>();
    KeepSumApart(e);
    std::uint32_t f;
    if constexpr (I < 20)
      f = ((c ^ d) & b) ^ d;
    else if constexpr (I < 40 || I >= 60)
      f = b ^ c ^ d;
    else
      f = (c & d) + ((c ^ d) & b);  // the majority as two sums of disjoint bits
    e += f + kRoundConstants[I / 20];
    e += std::rotl(a, 5);
    b = std::rotl(b, 30);
  }

  // Steps 5G to 5G+4, the roles turning by one each step.
  template <int G>
  [[gnu::always_inline]] void FiveSteps(std::uint32_t* v) {
    Step<5 * G + 0>(v[0], v[1], v[2], v[3], v[4]);
    Step<5 * G + 1>(v[4], v[0], v[1], v[2], v[3]);
    Step<5 * G + 2>(v[3], v[4], v[0], v[1], v[2]);
    Step<5 * G + 3>(v[2], v[3], v[4], v[0], v[1]);
    Step<5 * G + 4>(v[1], v[2], v[3], v[4], v[0]);
  }

  template <int... G>
  [[gnu::always_inline]] void Steps(std::uint32_t* v, std::integer_sequence<int, G...>) {
    (FiveSteps<G>(v), ...);
  }
};

template <bool Sha1>
void CompressPortable(std::uint32_t* State, std::uint32_t* Schedule, const std::uint8_t* Data,
                      std::size_t Blocks) {
  std::uint32_t h[5] = {State[0], State[1], State[2], State[3], State[4]};
  Block<Sha1> block;
  for (; Blocks != 0; --Blocks, Data += 64) {
    block.Load(Data);
    std::uint32_t v[5] = {h[0], h[1], h[2], h[3], h[4]};
    block.Steps(v, std::make_integer_sequence<int, 16>());
    for (int k = 0; k < 5; ++k) h[k] += v[k];
  }
  for (int k = 0; k < 5; ++k) State[k] = h[k];
  for (int i = 0; i < 16; ++i) Schedule[i] = block.W[block.Slot(64 + i)];
}

bool Always() {
  return true;
}

}  // namespace

const Backend kPortableBackend = {"portable", "generic", CompressPortable<true>,
                                  CompressPortable<false>, Always};

}  // namespace tsha::detail
