// What this x86-64 CPU and its operating system let us run, probed once.
#pragma once

namespace tsha::detail {

struct CpuFeatures {
  bool Ssse3 = false;
  bool Sse41 = false;
  bool Avx2 = false;  // with the OS saving the YMM registers
  bool Bmi1 = false;
  bool Bmi2 = false;
  bool Avx512Vl = false;  // AVX-512F and VL, with the OS saving opmask and ZMM state
  bool Sha = false;
};

const CpuFeatures& Cpu();

}  // namespace tsha::detail
