// Many messages at once: HashMany and the streaming TLaneHasher on every lane
// path this CPU runs, against OpenSSL's SHA-1 (as it runs, and with its SHA
// extensions masked off) and tsha's best single-stream path, one message
// after another, in the same process. bench/run lanes prints the table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "compress.h"
#include "count_allocations.h"
#include "lanes.h"
#include "openssl_peer.h"
#include "run_and_leave.h"
#include "tsha/hash_many.h"

namespace {

using Spans = std::vector<std::span<const std::byte>>;
// Pool() gives each message a slot of 1 MiB, 64 MiB in all, so no size may exceed 1 << 20: a
// longer message would run into its neighbour's slot, and the last one past the end of the pool.
constexpr std::size_t kMessages = 64;
constexpr std::size_t kMixed = 0;  // the size name of the mixed set
// Messages() finds its cache slot by searching this array, so a size passed to it must be listed
// here; any other would index one past the last set.
constexpr std::size_t kSizes[] = {64, 1024, 4096, 65536, 1 << 20, kMixed};

const std::vector<std::byte>& Pool() {
  static const std::vector<std::byte> pool = [] {
    std::vector<std::byte> v(kMessages << 20);
    std::mt19937 rng(3);
    for (auto& b : v) b = static_cast<std::byte>(rng());
    return v;
  }();
  return pool;
}

// 64 messages of Size bytes, or of mixed lengths from 0 to 256 KiB, spread
// evenly in their logarithm.
const Spans& Messages(std::size_t Size) {
  // One cached set per entry of kSizes. The outer vector is sized once and never grows, so the
  // references handed out stay valid for the whole process.
  static std::vector<Spans> sets(std::size(kSizes));
  const std::size_t at = static_cast<std::size_t>(
      std::find(std::begin(kSizes), std::end(kSizes), Size) - std::begin(kSizes));
  Spans& s = sets[at];
  // An empty set means not built yet. The generator is seeded afresh here, so the mixed lengths
  // are the same in each run and don't depend on which sizes were built before.
  if (s.empty()) {
    std::mt19937 rng(4);
    for (std::size_t i = 0; i < kMessages; ++i) {
      // The mixed case draws an exponent and truncates the power of two: a draw of 10.5 gives 1448
      // bytes. Short messages are thus as frequent, octave for octave, as long ones.
      const std::size_t n =
          Size != kMixed
              ? Size
              : static_cast<std::size_t>(std::exp2(std::uniform_real_distribution<>(0, 18)(rng)));
      // Message i starts i MiB into the pool, message 3 at byte 3145728. The sets hold views only,
      // so all sizes share the same bytes.
      s.emplace_back(Pool().data() + (i << 20), n);
    }
  }
  return s;
}

// Summed rather than multiplied out, because the messages of the mixed set differ in length.
std::int64_t TotalBytes(const Spans& m) {
  std::int64_t n = 0;
  for (const auto& s : m) n += static_cast<std::int64_t>(s.size());
  return n;
}

// Compares each digest with the linked OpenSSL's and stops at the first mismatch, since one is
// enough to void the row. Callers run it before the timed loop, which then makes no iterations.
void Check(benchmark::State& state, const Spans& m, const std::vector<tsha::TSHADigest>& d) {
  for (std::size_t i = 0; i < m.size(); ++i) {
    std::uint8_t expected[20];
    bench::OpenSslLinked().Stream(m[i].data(), m[i].size(), expected);
    if (std::memcmp(d[i].data(), expected, 20) != 0) {
      state.SkipWithError("digest differs from OpenSSL's");
      return;
    }
  }
}

// allocationsBefore must be read right before the timed loop, or setup and checking would count
// too. The figure is divided by the messages here and by the iterations in the library: 128
// allocations over 2 iterations of 64 messages print as 1.
void Finish(benchmark::State& state, const Spans& m, std::uint64_t allocationsBefore) {
  state.counters["heap_allocations_per_message"] = benchmark::Counter(
      static_cast<double>(bench::Allocations() - allocationsBefore) / static_cast<double>(m.size()),
      benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * TotalBytes(m));
}

// lanes: the lane path to run every block on, whatever the figures say;
// nullptr for the choice HashMany makes by itself.
void BenchHashMany(benchmark::State& state, const tsha::detail::LanePath* lanes,
                   tsha::THashType type, std::size_t size) {
  tsha::detail::ForceLanePathForTesting(lanes, 1);
  const Spans& m = Messages(size);
  std::vector<tsha::TSHADigest> d(m.size());
  // An untimed first call: it yields the digests to check, and whatever is allocated only on first
  // use falls before the count starts.
  tsha::HashMany(type, m, d);
  // The peer computes SHA-1, so only that type has a digest to compare with.
  if (type == tsha::htSHA1) Check(state, m, d);
  const std::uint64_t before = bench::Allocations();
  for (auto _ : state) {
    tsha::HashMany(type, m, d);
    benchmark::DoNotOptimize(d.data());
  }
  Finish(state, m, before);
  tsha::detail::ForceLanePathForTesting(nullptr);
}

// The streaming form as a reader of files drives it: pieces of 64 KiB.
void HashStreaming(tsha::TLaneHasher& h, const Spans& m, std::vector<tsha::TSHADigest>& d) {
  using S = tsha::TLaneHasher::TLaneState;
  // A message of 150000 bytes goes in as pieces of 65536, 65536 and 18928 bytes, then gets its
  // Finish on a later visit.
  constexpr std::size_t kPiece = 64 * 1024;
  // For each lane, the index of the message it holds and how many of its bytes have been handed
  // over. An entry has meaning only from Open until Collect.
  std::size_t owner[tsha::detail::kMaxLanes] = {}, taken[tsha::detail::kMaxLanes] = {};
  std::size_t next = 0;
  // Each pass serves every lane and then calls Run once. The loop ends with the first pass that
  // leaves no lane Busy.
  for (bool busy = true; busy;) {
    busy = false;
    for (std::size_t i = 0; i < h.Lanes(); ++i) {
      // The state is read anew before each step, so a single visit can collect a digest, open the
      // next message and feed its first piece, and the lane need not sit out a Run in between.
      if (h.State(i) == S::Done) d[owner[i]] = h.Collect(i);
      if (h.State(i) == S::Free && next < m.size()) {
        h.Open(i);
        owner[i] = next++;
        taken[i] = 0;
      }
      if (h.State(i) == S::Hungry) {
        const auto& s = m[owner[i]];
        // The clamp below never takes more than is left, so this equality is reached exactly. An
        // empty message would meet it at once and go to Finish without an Update.
        if (taken[i] == s.size()) {
          h.Finish(i);
        } else {
          const std::size_t n = std::min(kPiece, s.size() - taken[i]);
          h.Update(i, s.subspan(taken[i], n));
          taken[i] += n;
        }
      }
      // Read after the lane has been fed, so it reflects the work just given; one Busy lane is
      // enough to go on.
      busy = busy || h.State(i) == S::Busy;
    }
    // Run waits until every lane has been served, so that as many lanes as possible have data when
    // the blocks are compressed.
    if (busy) h.Run();
  }
}

void BenchStreaming(benchmark::State& state, const tsha::detail::LanePath* lanes,
                    std::size_t size) {
  tsha::detail::ForceLanePathForTesting(lanes, 1);
  const Spans& m = Messages(size);
  std::vector<tsha::TSHADigest> d(m.size());
  // Constructed after the path is forced, and reused for every iteration, so its construction is
  // neither timed nor counted as an allocation.
  tsha::TLaneHasher h(tsha::htSHA1);
  HashStreaming(h, m, d);
  Check(state, m, d);
  const std::uint64_t before = bench::Allocations();
  for (auto _ : state) {
    HashStreaming(h, m, d);
    benchmark::DoNotOptimize(d.data());
  }
  Finish(state, m, before);
  tsha::detail::ForceLanePathForTesting(nullptr);
}

// The baseline: one TSHA object takes the messages in turn. It forces no path and so runs on the
// one in use, whose name main puts in the row.
void BenchSingle(benchmark::State& state, tsha::THashType type, std::size_t size) {
  const Spans& m = Messages(size);
  tsha::TSHA sha(nullptr);
  sha.SetHashType(type);
  for (auto _ : state) {
    for (const auto& s : m) {
      sha.Init();
      sha.Update(s);
      benchmark::DoNotOptimize(sha.Finish());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * TotalBytes(m));
}

void BenchOpenSsl(benchmark::State& state, const bench::OpenSslSha1* peer, std::size_t size,
                  bool oneShot) {
  // Testing Stream covers OneShot too, as loading a copy sets both pointers or neither. The label
  // carries the reason into the report, and with the error set the loop makes no iterations.
  if (peer->Stream == nullptr) {
    state.SkipWithError(peer->Label.c_str());
    for (auto _ : state) {
    }
    return;
  }
  const Spans& m = Messages(size);
  std::uint8_t digest[20];
  const auto hash = oneShot ? peer->OneShot : peer->Stream;
  for (auto _ : state) {
    for (const auto& s : m) {
      hash(s.data(), s.size(), digest);
      benchmark::DoNotOptimize(digest);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * TotalBytes(m));
}

// The costs behind the rule that picks lanes: one 64-byte block through the
// single-stream path, and one step (a block in every lane) of a lane path,
// in nanoseconds, over runs of 64 blocks in cache.
void BenchRuleSingle(benchmark::State& state, const tsha::detail::Backend* path) {
  // The state runs on from one iteration to the next and is never reset: this times bare
  // compression, with no padding and no digest. Items are blocks, so 10 million items a second
  // means 100 ns a block.
  std::uint32_t h[5] = {}, w[16];
  const auto* data = reinterpret_cast<const std::uint8_t*>(Pool().data());
  for (auto _ : state) {
    path->Sha1(h, w, data, 64);
    benchmark::DoNotOptimize(h);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 64);
}

// An item here is a step, not a block: with 8 lanes, one step compresses 8 blocks. Lanes therefore
// pay when a step costs less than that many single blocks.
void BenchRuleLanes(benchmark::State& state, const tsha::detail::LanePath* lanes) {
  std::uint32_t h[5 * tsha::detail::kMaxLanes] = {};
  const std::uint8_t* src[tsha::detail::kMaxLanes];
  // 4096 bytes are the 64 blocks a lane reads in one call, so the lanes read neighbouring
  // stretches of the pool that don't overlap.
  for (std::size_t l = 0; l < lanes->Lanes; ++l)
    src[l] = reinterpret_cast<const std::uint8_t*>(Pool().data()) + l * 4096;
  for (auto _ : state) {
    lanes->Sha1(h, src, 64);
    benchmark::DoNotOptimize(h);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 64);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::AddCustomContext("tsha_backend", tsha::ActiveBackend());
  benchmark::AddCustomContext("tsha_lanes", tsha::ActiveLanes());
  benchmark::AddCustomContext("tsha_lane_choice", tsha::LaneChoiceText());
  // Lane paths built but beyond this CPU (AVX-512 on most): none of their
  // rows run here, and the tests check them on SIMDe instead.
  std::string notRun;
  for (const auto* lanes : tsha::detail::LanePaths())
    if (!lanes->Available()) notRun += (notRun.empty() ? "" : ", ") + std::string(lanes->Name);
  benchmark::AddCustomContext("tsha_lanes_not_run", notRun.empty() ? "none" : notRun);
  // This first use loads the masked copy before any benchmark runs; if loading failed, the label
  // printed here says why.
  benchmark::AddCustomContext("openssl_masked", bench::OpenSslWithoutShaExtensions().Label);
  // Read while nothing is forced, so it names the path that the single rows will run on.
  const tsha::detail::Backend& single = tsha::detail::ActivePath();
  for (const auto* path : tsha::detail::Backends())
    if (path->Available())
      benchmark::RegisterBenchmark(
          (std::string("rule/single/") + path->Name + "-" + path->Isa).c_str(), BenchRuleSingle,
          path);
  // Paths with no Sha1 function are left out as well as those the CPU lacks, since the benchmark
  // calls that pointer directly.
  for (const auto* lanes : tsha::detail::LanePaths())
    if (lanes->Sha1 != nullptr && lanes->Available())
      benchmark::RegisterBenchmark((std::string("rule/lanes/") + lanes->Name).c_str(),
                                   BenchRuleLanes, lanes);
  for (const std::size_t size : kSizes) {
    // The mixed set's size is 0, so it needs a name of its own in the row.
    const std::string n = size == kMixed ? "mixed" : std::to_string(size);
    benchmark::RegisterBenchmark(("openssl/" + n).c_str(), BenchOpenSsl, &bench::OpenSslLinked(),
                                 size, false);
    // EVP_Digest, a call per message: what a program hashing with it pays.
    benchmark::RegisterBenchmark(("openssl_evp/" + n).c_str(), BenchOpenSsl,
                                 &bench::OpenSslLinked(), size, true);
    benchmark::RegisterBenchmark(("openssl_nosha/" + n).c_str(), BenchOpenSsl,
                                 &bench::OpenSslWithoutShaExtensions(), size, false);
    benchmark::RegisterBenchmark(("single/" + std::string(single.Name) + "/sha1/" + n).c_str(),
                                 BenchSingle, tsha::htSHA1, size);
    benchmark::RegisterBenchmark(("single/" + std::string(single.Name) + "/sha0/" + n).c_str(),
                                 BenchSingle, tsha::htSHA, size);
    // A null lane path leaves the choice to HashMany, so these rows are registered on every CPU,
    // while those below each force one path.
    benchmark::RegisterBenchmark(("many/auto/sha1/" + n).c_str(), BenchHashMany, nullptr,
                                 tsha::htSHA1, size);
    benchmark::RegisterBenchmark(("many/auto/sha0/" + n).c_str(), BenchHashMany, nullptr,
                                 tsha::htSHA, size);
    for (const auto* lanes : tsha::detail::LanePaths()) {
      if (lanes->Sha1 == nullptr || !lanes->Available()) continue;
      const std::string name = std::string(lanes->Name) + "/";
      benchmark::RegisterBenchmark(("many/" + name + "sha1/" + n).c_str(), BenchHashMany, lanes,
                                   tsha::htSHA1, size);
      benchmark::RegisterBenchmark(("many/" + name + "sha0/" + n).c_str(), BenchHashMany, lanes,
                                   tsha::htSHA, size);
      benchmark::RegisterBenchmark(("stream/" + name + "sha1/" + n).c_str(), BenchStreaming, lanes,
                                   size);
    }
  }
  bench::RunAndLeave(argc, argv);
}
