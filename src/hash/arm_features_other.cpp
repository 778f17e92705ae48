// Systems without a feature query we read here: Advanced SIMD is part of
// every ARMv8-A application core these systems run on; the SHA1
// instructions are optional, so they are not assumed.
#include "arm_features.h"

namespace tsha::detail {

const ArmFeatures& Arm() {
  static const ArmFeatures features{true, false};
  return features;
}

}  // namespace tsha::detail
