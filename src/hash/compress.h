// The compression paths. Each one compresses a run of whole blocks straight
// from memory and leaves the chaining values and the 16-word schedule exactly
// as the same number of Transform calls would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tsha::detail {

// Compresses Blocks (at least 1) consecutive 64-byte blocks of Data into State;
// Schedule ends as the last 16 schedule words W[64..79] of the last block.
using CompressFn = void (*)(std::uint32_t* State, std::uint32_t* Schedule, const std::uint8_t* Data,
                            std::size_t Blocks);

struct Backend {
  const char* Name;  // what TSHA_BACKEND and ActiveBackend() call it
  const char* Isa;   // the instruction set behind it, for tests and the benchmark
  CompressFn Sha1;   // htSHA1
  CompressFn Sha0;   // every other hash type
  bool (*Available)();
};

// The paths; only those the build enables are defined.
extern const Backend kPortableBackend;
extern const Backend kSsse3Backend;
extern const Backend kAvx2Backend;
extern const Backend kAvx512Backend;
extern const Backend kShaniBackend;
extern const Backend kShaniMsg2Backend;  // SHA-1 on sha1msg2 alone, for comparison

// Every path built into the library, fastest first; the portable one is last.
std::span<const Backend* const> Backends();

// Builds kept off the ladder, which would never pick them, so that the tests
// and the benchmark can still run them: the SHA-1 schedule on sha1msg2 alone.
std::span<const Backend* const> ComparisonBuilds();

// The path in use, chosen once: TSHA_BACKEND if set, else the first path of
// Backends() that this CPU runs. Raises tsha::Exception when TSHA_BACKEND
// names no path or one this CPU cannot run.
const Backend& ActivePath();

// The path that TSHA_BACKEND set to Forced selects (nullptr or empty: the
// fastest this CPU runs); raises tsha::Exception as ActivePath describes.
const Backend& ChoosePath(const char* Forced);

// Test and benchmark hook: makes Path the active one; nullptr goes back to
// the path chosen from the CPU and TSHA_BACKEND.
void ForcePathForTesting(const Backend* Path);

}  // namespace tsha::detail
