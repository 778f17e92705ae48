// Throughput of each compression path this CPU runs, for builds that have no
// Google Benchmark (MinGW): one line per path and variant, "NAME ISA VARIANT MB/s",
// the best of Rounds runs over a 64 MiB message fed to Update in 1 MiB pieces.
//   tsha_path_speed [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "compress.h"
#include "tsha/sha.h"

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  constexpr std::size_t kMessage = 64 << 20, kPiece = 1 << 20;
  std::vector<std::uint8_t> data(kPiece);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 131);
  for (const tsha::detail::Backend* b : tsha::detail::Backends()) {
    if (!b->Available()) continue;
    tsha::detail::ForcePathForTesting(b);
    for (const tsha::THashType type : {tsha::htSHA1, tsha::htSHA}) {
      double best = 0;
      for (int r = 0; r < rounds; ++r) {
        tsha::TSHA sha(nullptr);
        sha.SetHashType(type);
        sha.Init();
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t done = 0; done < kMessage; done += kPiece)
          sha.Update(data.data(), static_cast<std::uint32_t>(kPiece));
        sha.Finish();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::max(best, kMessage / took.count() / 1e6);
      }
      std::printf("%s %s %s %.0f\n", b->Name, b->Isa, type == tsha::htSHA1 ? "SHA-1" : "SHA-0",
                  best);
    }
  }
  tsha::detail::ForcePathForTesting(nullptr);
  return 0;
}
