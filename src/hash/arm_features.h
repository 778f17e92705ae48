// What this ARM64 CPU and its operating system let us run, probed once.
#pragma once

namespace tsha::detail {

struct ArmFeatures {
  bool Neon = false;  // Advanced SIMD
  bool Sha1 = false;  // SHA1C, SHA1P, SHA1M, SHA1H, SHA1SU0, SHA1SU1
};

const ArmFeatures& Arm();

}  // namespace tsha::detail
