#include "cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace tsha::detail {
namespace {

CpuFeatures Probe() {
  CpuFeatures f;
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return f;
  f.Ssse3 = (c >> 9) & 1;
  f.Sse41 = (c >> 19) & 1;
  const bool osxsave = (c >> 27) & 1;
  const bool avx = (c >> 28) & 1;
  bool ymmSaved = false;
  bool zmmSaved = false;
  if (osxsave && avx) {
    // XCR0 bits 1 and 2: the OS saves XMM and YMM state across switches;
    // bits 5 to 7 the opmask and ZMM state that any EVEX instruction needs.
    unsigned lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    ymmSaved = (lo & 0x06) == 0x06;
    zmmSaved = (lo & 0xE6) == 0xE6;
  }
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) != 0) {
    f.Avx2 = ymmSaved && ((b >> 5) & 1);
    f.Bmi1 = (b >> 3) & 1;
    f.Bmi2 = (b >> 8) & 1;
    f.Sha = (b >> 29) & 1;
    f.Avx512F = zmmSaved && ((b >> 16) & 1);
    f.Avx512Bw = f.Avx512F && ((b >> 30) & 1);
    f.Avx512Vl = f.Avx512F && ((b >> 31) & 1);
  }
#endif
  return f;
}

}  // namespace

const CpuFeatures& Cpu() {
  static const CpuFeatures features = Probe();
  return features;
}

}  // namespace tsha::detail
