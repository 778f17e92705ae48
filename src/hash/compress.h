// The compression paths. Each one compresses a run of whole blocks straight
// from memory and leaves the chaining values and the 16-word schedule exactly
// as the same number of Transform calls would.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tsha::detail {

// Compresses Blocks (at least 1) consecutive 64-byte blocks of Data into State;
// Schedule ends as the last 16 schedule words of the last block.
using CompressFn = void (*)(std::uint32_t* State, std::uint32_t* Schedule, const std::uint8_t* Data,
                            std::size_t Blocks);

struct Backend {
  const char* Name;
  CompressFn Sha1;  // htSHA1
  CompressFn Sha0;  // every other hash type
  bool (*Available)();
};

extern const Backend kPortableBackend;

// The path in use, chosen once.
const Backend& ActivePath();

}  // namespace tsha::detail
