// What this x86-64 CPU and its operating system let us run, probed once.
#pragma once

namespace tsha::detail {

struct CpuFeatures {
  bool Ssse3 = false;
  bool Sse41 = false;
  bool Avx2 = false;  // with the OS saving the YMM registers
  bool Bmi1 = false;
  bool Bmi2 = false;
  // AVX-512 parts, each with the OS saving the opmask and ZMM state.
  bool Avx512F = false;
  bool Avx512Bw = false;
  bool Avx512Vl = false;  // with F as well
  bool Sha = false;
};

const CpuFeatures& Cpu();

}  // namespace tsha::detail
