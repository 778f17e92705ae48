// The AVX2 path built with AVX-512VL as well: the same 256-bit vectors, with
// vprold and vpternlogd shortening the SHA-1 schedule. Built with -mavx2 -mbmi
// -mbmi2 -mavx512f -mavx512vl for this file alone; run only where CPUID and
// the OS say so.
#include "compress.h"
#include "cpu_features.h"
#include "simd_avx2_path.h"

namespace tsha::detail {
namespace {

bool Avx512Available() {
  const CpuFeatures& cpu = Cpu();
  return cpu.Avx2 && cpu.Bmi1 && cpu.Bmi2 && cpu.Avx512Vl;
}

}  // namespace

const Backend kAvx512Backend = {"simd", "avx512vl", CompressAvx2<true>, CompressAvx2<false>,
                                Avx512Available};

}  // namespace tsha::detail
