// The portable path's schedule window where general registers are few
// (x86, s390x): 32 words in memory. The nearest term of the recurrence for
// words 32 and up is six steps back, so a word goes through memory long
// before it is needed, and the xors take the others as memory operands.
// The barrier keeps the compiler from holding words in registers, which it
// would then spill and reload in more instructions than the memory operands.
#pragma once

#include <cstdint>

namespace tsha::detail {

inline constexpr int kScheduleWindow = 32;

[[gnu::always_inline]] inline void KeepScheduleInMemory(const void* Window) {
  asm volatile("" : : "r"(Window) : "memory");
}

// Word must be in memory here, so that what follows rotates it there: one
// instruction on 32-bit x86 (TSHA_ROTATE_IN_MEMORY, set by CMake), where a
// rotate through a register needs a copy and a store. s390x's three-operand
// rotate needs neither; on x86-64 the two memory accesses more a word cost
// more than the instruction saved (measured on a first-generation Zen).
[[gnu::always_inline]] inline void KeepWordInMemory([[maybe_unused]] std::uint32_t& Word) {
  if constexpr (TSHA_ROTATE_IN_MEMORY) asm volatile("" : "+m"(Word));
}

// Keeps the compiler from reassociating a step's sum at this point: it would
// fold the schedule word into a three-operand add after a separate load.
[[gnu::always_inline]] inline void KeepSumApart(std::uint32_t& Sum) {
  asm("" : "+r"(Sum));
}

}  // namespace tsha::detail
