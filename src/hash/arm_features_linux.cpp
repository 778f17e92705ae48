// Linux hands the CPU's features to each process in its auxiliary vector.
#include <asm/hwcap.h>
#include <sys/auxv.h>

#include "arm_features.h"

namespace tsha::detail {

const ArmFeatures& Arm() {
  static const ArmFeatures features = [] {
    const unsigned long hwcap = ::getauxval(AT_HWCAP);
    ArmFeatures f;
    f.Neon = (hwcap & HWCAP_ASIMD) != 0;
    f.Sha1 = f.Neon && (hwcap & HWCAP_SHA1) != 0;
    return f;
  }();
  return features;
}

}  // namespace tsha::detail
