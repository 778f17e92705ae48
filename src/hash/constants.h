// The constants of the algorithm, shared by every compression path.
#pragma once

#include <cstdint>

namespace tsha::detail {

// H0 to H4, the chaining values a message starts from.
inline constexpr std::uint32_t kInitialState[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu,
                                                   0x10325476u, 0xC3D2E1F0u};

// K for steps 20g to 20g + 19, g = 0..3.
inline constexpr std::uint32_t kRoundConstants[4] = {0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu,
                                                     0xCA62C1D6u};

}  // namespace tsha::detail
