// TCollisionDetector against TSHA::Update on the same compression path, each
// path this CPU runs forced in turn, with OpenSSL's SHA-1 in the same run.
// bench/run-collision prints the table of ratios.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "collision/detect.h"
#include "compress.h"
#include "cpu_model.h"
#include "openssl_peer.h"
#include "run_and_leave.h"
#include "tsha/collision.h"
#include "tsha/sha.h"

namespace {

// The last entry must stay the largest: Input() takes its length from kSizes[3], and each
// benchmark hashes a prefix of that one buffer.
constexpr std::size_t kSizes[] = {64, 1024, 16 * 1024, 1024 * 1024};

// Built once on the first call and shared by the three benchmarks. The fixed seed gives every run
// the same bytes, so the ratios compare equal work.
const std::vector<std::uint8_t>& Input() {
  static const std::vector<std::uint8_t> data = [] {
    std::vector<std::uint8_t> v(kSizes[3]);
    std::mt19937 rng(20);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    return v;
  }();
  return data;
}

// Init and Finish are timed along with Update, so padding weighs on the short sizes: a 64-byte
// message compresses two blocks, though only 64 bytes are counted.
void BenchPlain(benchmark::State& state, const tsha::detail::Backend* path, std::size_t size) {
  tsha::detail::ForcePathForTesting(path);
  const std::uint8_t* data = Input().data();
  tsha::TSHA sha(nullptr);
  for (auto _ : state) {
    sha.Init();
    sha.Update(data, static_cast<std::uint32_t>(size));
    benchmark::DoNotOptimize(sha.Finish());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  tsha::detail::ForcePathForTesting(nullptr);
}

// Forces two things, the compression path and the filter, and clears both at the end so that the
// next benchmark doesn't inherit them. The plain run on the same path and size is its baseline.
void BenchDetector(benchmark::State& state, const tsha::detail::Backend* path,
                   const tsha::detail::collision::FilterPath* filter, std::size_t size) {
  tsha::detail::ForcePathForTesting(path);
  tsha::detail::collision::ForceFilterForTesting(filter);
  const std::uint8_t* data = Input().data();
  tsha::TCollisionDetector d;
  std::uint8_t expected[20];
  d.Init();
  d.Update(data, size);
  // One untimed pass against OpenSSL before the loop. The order of the terms matters: Finish must
  // come before Detected is asked. After an error the loop below runs no iteration, and control
  // still reaches the two resets.
  if (!bench::OpenSslLinked().Stream(data, size, expected) ||
      std::memcmp(d.Finish().data(), expected, 20) != 0 || d.Detected())
    state.SkipWithError("digest differs from OpenSSL's, or a detection");
  for (auto _ : state) {
    d.Init();
    d.Update(data, size);
    benchmark::DoNotOptimize(d.Finish());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  tsha::detail::collision::ForceFilterForTesting(nullptr);
  tsha::detail::ForcePathForTesting(nullptr);
}

void BenchOpenSsl(benchmark::State& state, std::size_t size) {
  const std::uint8_t* data = Input().data();
  std::uint8_t digest[20];
  for (auto _ : state) {
    bench::OpenSslLinked().Stream(data, size, digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::AddCustomContext("cpu_model", bench::CpuModel());
  benchmark::AddCustomContext("collision_filter", tsha::detail::collision::ActiveFilter().Name);
  for (const std::size_t size : kSizes) {
    const std::string n = std::to_string(size);
    benchmark::RegisterBenchmark(("openssl/" + n).c_str(), BenchOpenSsl, size);
    for (const tsha::detail::Backend* path : tsha::detail::Backends()) {
      // A forced path runs whatever the CPU supports, so unavailable ones must be dropped here,
      // before registration; the filters below get the same test.
      if (!path->Available()) continue;
      const std::string name = std::string(path->Name) + "-" + path->Isa + "/";
      benchmark::RegisterBenchmark(("plain/" + name + n).c_str(), BenchPlain, path, size);
      for (const auto* filter : tsha::detail::collision::Filters()) {
        if (!filter->Available()) continue;
        benchmark::RegisterBenchmark(
            ("detect-" + std::string(filter->Name) + "/" + name + n).c_str(), BenchDetector, path,
            filter, size);
      }
    }
  }
  bench::RunAndLeave(argc, argv);
}
