// The portable path's schedule window where general registers are many
// (AArch64's 31): the 16 words of the recurrence stay in registers.
#pragma once

#include <cstdint>

namespace tsha::detail {

inline constexpr int kScheduleWindow = 16;

inline void KeepScheduleInMemory(const void*) {}
inline void KeepWordInMemory(std::uint32_t&) {}
inline void KeepSumApart(std::uint32_t&) {}

}  // namespace tsha::detail
