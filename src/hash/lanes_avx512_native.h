// The AVX-512 lanes on the compiler's own intrinsics: the library's build,
// run where CPUID and the OS say so. (The tests build the same lanes on
// SIMDe's portable intrinsics, so that every machine checks them.)
#pragma once

#include <immintrin.h>

#include "cpu_features.h"

#define TSHA_AVX512_LANES kAvx512Lanes

// Unnamed: the other build of the same lanes, linked into the tests beside
// this one, has its own.
namespace tsha::detail::avx512 {
namespace {

inline constexpr const char* kName = "avx512";

inline bool Runs() {
  const CpuFeatures& cpu = Cpu();
  return cpu.Avx512F && cpu.Avx512Bw && cpu.Avx512Vl;
}

}  // namespace
}  // namespace tsha::detail::avx512
