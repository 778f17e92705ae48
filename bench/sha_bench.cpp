// tsha on every compression path this CPU runs, both hash types, against
// OpenSSL's SHA-1 in the same process. bench/run prints the table.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "compress.h"
#include "count_allocations.h"
#include "cpu_model.h"
#include "openssl_peer.h"
#include "run_and_leave.h"
#include "tsha/sha.h"

namespace {

// Input() is as long as the last entry, so that one must stay the largest.
constexpr std::size_t kSizes[] = {64, 1024, 16 * 1024, 1024 * 1024};

// Filled once from a fixed seed; tsha and every OpenSSL copy hash prefixes of the same bytes.
const std::vector<std::uint8_t>& Input() {
  static const std::vector<std::uint8_t> data = [] {
    std::vector<std::uint8_t> v(kSizes[3]);
    std::mt19937 rng(5);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    return v;
  }();
  return data;
}

// Times whole messages on one forced path, from Init to Finish, and clears the force at the end so
// that later rows start without it.
void BenchTsha(benchmark::State& state, const tsha::detail::Backend* path, tsha::THashType type,
               std::size_t size) {
  tsha::detail::ForcePathForTesting(path);
  const std::uint8_t* data = Input().data();
  tsha::TSHA sha(nullptr);
  sha.SetHashType(type);
  // SHA-1 is compared with OpenSSL once, outside the timing; the peer has no SHA-0 digest to
  // offer. A mismatch marks the row as an error and its loop makes no iterations.
  if (type == tsha::htSHA1) {
    std::uint8_t expected[20];
    sha.Init();
    sha.Update(data, static_cast<std::uint32_t>(size));
    if (!bench::OpenSslLinked().Stream(data, size, expected) ||
        std::memcmp(sha.Finish().data(), expected, 20) != 0)
      state.SkipWithError("digest differs from OpenSSL's");
  }
  // Taken after the check, so only allocations made from here to the end of the loop count. They
  // are averaged over the iterations: 0 means that hashing left the heap alone.
  const std::uint64_t allocationsBefore = bench::Allocations();
  for (auto _ : state) {
    sha.Init();
    sha.Update(data, static_cast<std::uint32_t>(size));
    benchmark::DoNotOptimize(sha.Finish());
  }
  state.counters["heap_allocations"] =
      benchmark::Counter(static_cast<double>(bench::Allocations() - allocationsBefore),
                         benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  tsha::detail::ForcePathForTesting(nullptr);
}

void BenchOpenSsl(benchmark::State& state, const bench::OpenSslSha1* peer, bool oneShot,
                  std::size_t size) {
  // Picked once, outside the loop. Both pointers are null if a masked copy failed to load; the row
  // then shows that copy's label, which gives the reason, in place of a figure.
  const auto fn = oneShot ? peer->OneShot : peer->Stream;
  if (fn == nullptr) {
    state.SkipWithError(peer->Label.c_str());
    for (auto _ : state) {
    }
    return;
  }
  const std::uint8_t* data = Input().data();
  std::uint8_t digest[20];
  for (auto _ : state) {
    fn(data, size, digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::AddCustomContext("cpu_model", bench::CpuModel());
  benchmark::AddCustomContext("tsha_backend", tsha::ActiveBackend());
  // Asking for the labels loads both masked copies now, ahead of the first benchmark.
  benchmark::AddCustomContext("openssl_masked", bench::OpenSslWithoutShaExtensions().Label);
  benchmark::AddCustomContext("openssl_integer", bench::OpenSslIntegerOnly().Label);
  for (const std::size_t size : kSizes) {
    const std::string n = std::to_string(size);
    // The peers are function-local statics, so the pointers stay valid when the benchmarks run,
    // long after this list is gone.
    for (const auto& [who, peer] :
         {std::pair{"openssl", &bench::OpenSslLinked()},
          std::pair{"openssl_nosha", &bench::OpenSslWithoutShaExtensions()},
          std::pair{"openssl_int", &bench::OpenSslIntegerOnly()}}) {
      // A std::string is needed for the joins below, as who is a plain char pointer.
      const std::string name = who;
      benchmark::RegisterBenchmark((name + "/stream/" + n).c_str(), BenchOpenSsl, peer, false,
                                   size);
      benchmark::RegisterBenchmark((name + "/evp/" + n).c_str(), BenchOpenSsl, peer, true, size);
    }
    // The comparison builds go through the same loop as the regular paths. With the ISA in the
    // name, as in tsha/NAME-ISA/sha1/1024, builds that share a path name can still be told apart.
    for (const auto& builds : {tsha::detail::Backends(), tsha::detail::ComparisonBuilds()}) {
      for (const tsha::detail::Backend* path : builds) {
        if (!path->Available()) continue;
        const std::string name = std::string("tsha/") + path->Name + "-" + path->Isa + "/";
        benchmark::RegisterBenchmark((name + "sha1/" + n).c_str(), BenchTsha, path, tsha::htSHA1,
                                     size);
        benchmark::RegisterBenchmark((name + "sha0/" + n).c_str(), BenchTsha, path, tsha::htSHA,
                                     size);
      }
    }
  }
  // Doesn't return, so nothing placed after it would run.
  bench::RunAndLeave(argc, argv);
}
