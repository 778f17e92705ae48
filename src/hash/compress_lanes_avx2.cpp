// Eight messages at once, one per 32-bit lane of an AVX2 register.
#include "avx2_lanes.h"
#include "cpu_features.h"
#include "lane_rounds.h"
#include "lanes.h"

namespace tsha::detail {
namespace {

bool Available() {
  return Cpu().Avx2;
}

}  // namespace

const LanePath kAvx2Lanes = {"avx2", 8, lanes::Compress<Avx2, true>, lanes::Compress<Avx2, false>,
                             Available};

}  // namespace tsha::detail
