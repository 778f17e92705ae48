// SSSE3: the schedule of each block in 128-bit vectors, the rounds in scalar
// code. Built with -mssse3 for this file alone; run only where CPUID says so.
#include "compress.h"
#include "cpu_features.h"
#include "simd_single_path.h"
#include "simd_sse.h"

namespace tsha::detail {
namespace {

bool Ssse3Available() {
  return Cpu().Ssse3;
}

}  // namespace

const Backend kSsse3Backend = {"simd", "ssse3", CompressSingle<true, Sse>,
                               CompressSingle<false, Sse>, Ssse3Available};

}  // namespace tsha::detail
