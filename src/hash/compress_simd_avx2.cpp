// AVX2 with BMI1/BMI2. Built with -mavx2 -mbmi -mbmi2 for this file alone;
// run only where CPUID and the OS say so.
#include "compress.h"
#include "cpu_features.h"
#include "simd_avx2_path.h"

namespace tsha::detail {
namespace {

bool Avx2Available() {
  const CpuFeatures& cpu = Cpu();
  return cpu.Avx2 && cpu.Bmi1 && cpu.Bmi2;
}

}  // namespace

const Backend kAvx2Backend = {"simd", "avx2", CompressAvx2<true>, CompressAvx2<false>,
                              Avx2Available};

}  // namespace tsha::detail
