// NEON on ARM64: the schedule of each block in 128-bit vectors, the rounds in
// scalar code, for cores without the SHA1 instructions.
#include "arm_features.h"
#include "compress.h"
#include "simd_neon.h"
#include "simd_single_path.h"

namespace tsha::detail {
namespace {

bool NeonAvailable() {
  return Arm().Neon;
}

}  // namespace

const Backend kNeonBackend = {"simd", "neon", CompressSingle<true, Neon>,
                              CompressSingle<false, Neon>, NeonAvailable};

}  // namespace tsha::detail
