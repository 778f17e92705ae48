// The AVX-512 lanes on SIMDe's portable intrinsics, for the tests: the same
// source as the library's, checked on CPUs without AVX-512. SIMDe's native
// aliases give the intrinsics their usual names.
#pragma once

#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>

#define TSHA_AVX512_LANES kAvx512SimdeLanes

// Unnamed: the other build of the same lanes, linked into the tests beside
// this one, has its own.
namespace tsha::detail::avx512 {
namespace {

// A name GoogleTest takes in a test's name.
inline constexpr const char* kName = "avx512_simde";

inline bool Runs() {
  return true;
}

}  // namespace
}  // namespace tsha::detail::avx512
