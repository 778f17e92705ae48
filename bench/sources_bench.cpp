// Input sources against in-memory Update and against OpenSSL, same run:
// HashFile on a cached 1 GiB file against one Update of the same 1 GiB held
// in memory, and against Update from a buffer that stays in cache; the reads
// alone, which bound the second measure on one thread; the first HashFile of
// a fresh process against later ones; HashStream over a memory stream, a
// TFileStream and a std::ifstream; and the file read path feeding OpenSSL.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "tsha/platform/file_stream.h"
#include "tsha/sha.h"

namespace {

constexpr std::int64_t kFileSize = std::int64_t{1} << 30;
constexpr std::int64_t kStreamSize = std::int64_t{16} << 20;
constexpr std::size_t kChunk = std::size_t{1} << 20;

std::vector<std::uint8_t> Pattern(std::size_t Size) {
  std::vector<std::uint8_t> v(Size);
  std::uint64_t x = 0x9E3779B97F4A7C15u;
  for (auto& b : v) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    b = static_cast<std::uint8_t>(x);
  }
  return v;
}

// The 1 GiB file, written once, read once so that it sits in the page cache,
// and removed at exit.
struct CachedFile {
  CachedFile() {
    Path =
        (std::filesystem::temp_directory_path() / ("tsha-bench-1g-" + std::to_string(::getpid())))
            .string();
    const auto chunk = Pattern(kChunk);
    {
      tsha::TFileStream out(Path, tsha::fmCreate);
      for (std::int64_t done = 0; done < kFileSize; done += kChunk)
        out.WriteBuffer(chunk.data(), static_cast<std::int32_t>(kChunk));
    }
    tsha::TFileStream in(Path, tsha::fmOpenRead);
    std::vector<std::uint8_t> sink(kChunk);
    while (in.Read(sink.data(), static_cast<std::int32_t>(kChunk)) > 0) {
    }
  }
  ~CachedFile() { std::filesystem::remove(Path); }
  std::string Path;
};

const std::string& FilePath() {
  static const CachedFile file;
  return file.Path;
}

// In-memory Update, 2048 bytes a call as HashFile makes them, from a buffer
// that stays in cache: the compression path alone.
void BM_UpdateInMemory(benchmark::State& state) {
  const auto data = Pattern(kChunk);
  tsha::TSHA sha(nullptr);
  for (auto _ : state) {
    sha.Init();
    for (std::int64_t done = 0; done < kFileSize; done += kChunk)
      for (std::size_t p = 0; p < kChunk; p += 2048) sha.Update(data.data() + p, 2048);
    benchmark::DoNotOptimize(sha.Finish());
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
}

// The file's bytes, held in memory.
const std::vector<std::uint8_t>& FileBytes() {
  static const std::vector<std::uint8_t> bytes = [] {
    const auto chunk = Pattern(kChunk);
    std::vector<std::uint8_t> v(static_cast<std::size_t>(kFileSize));
    for (std::size_t p = 0; p < v.size(); p += kChunk) std::copy(chunk.begin(), chunk.end(), &v[p]);
    return v;
  }();
  return bytes;
}

// One Update of the file's bytes from memory: what HashFile is measured against.
void BM_UpdateWholeFileInMemory(benchmark::State& state) {
  const auto& bytes = FileBytes();
  tsha::TSHA sha(nullptr);
  sha.Init();
  sha.HashFile(FilePath());
  const tsha::TSHADigest fromFile = sha.Finish();
  for (auto _ : state) {
    sha.Init();
    sha.Update(std::as_bytes(std::span(bytes)));
    if (sha.Finish() != fromFile) state.SkipWithError("HashFile and Update give different digests");
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
}

// HashFile's reads alone, 2048 bytes at a time.
void BM_ReadsAlone(benchmark::State& state) {
  const std::string& path = FilePath();
  for (auto _ : state) {
    std::uint8_t buffer[2048];
    tsha::TFileStream stream(path, tsha::fmOpenRead | tsha::fmShareDenyWrite);
    while (stream.Read(buffer, 2048) > 0) benchmark::DoNotOptimize(buffer);
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
}

void BM_HashFileCached(benchmark::State& state) {
  const std::string& path = FilePath();
  tsha::TSHA sha(nullptr);
  for (auto _ : state) {
    sha.Init();
    sha.HashFile(path);
    benchmark::DoNotOptimize(sha.Finish());
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
}

// The first HashFile of a process: this program started afresh for each
// iteration, with --first-hash-file, timing that one call in CPU time (user
// and system), which a busy machine disturbs less than the clock; it is
// compared with BM_HashFileCached's CPU time.
std::string gSelf;

double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double FirstHashFileSeconds(const std::string& Path) {
  const double t0 = CpuSeconds();
  tsha::TSHA sha(nullptr);
  sha.Init();
  sha.HashFile(Path);
  sha.Finish();
  return CpuSeconds() - t0;
}

void BM_FirstHashFileOfAProcess(benchmark::State& state) {
  const std::string command = "'" + gSelf + "' --first-hash-file '" + FilePath() + "'";
  for (auto _ : state) {
    FILE* child = ::popen(command.c_str(), "r");
    double seconds = 0;
    const bool read = child != nullptr && std::fscanf(child, "%lf", &seconds) == 1;
    if (child == nullptr || ::pclose(child) != 0 || !read) {
      state.SkipWithError("the child process failed");
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
}

void BM_HashStreamFile(benchmark::State& state) {
  const std::string& path = FilePath();
  tsha::TSHA sha(nullptr);
  for (auto _ : state) {
    tsha::TFileStream stream(path, tsha::fmOpenRead | tsha::fmShareDenyWrite);
    sha.Init();
    sha.HashStream(&stream);
    benchmark::DoNotOptimize(sha.Finish());
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
}

void BM_HashStreamIfstream(benchmark::State& state) {
  const std::string& path = FilePath();
  tsha::TSHA sha(nullptr);
  for (auto _ : state) {
    std::ifstream stream(path, std::ios::binary);
    sha.Init();
    sha.HashStream(stream);
    benchmark::DoNotOptimize(sha.Finish());
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
}

void BM_HashStreamMemory(benchmark::State& state) {
  const auto data = Pattern(static_cast<std::size_t>(kStreamSize));
  tsha::TMemoryStream stream;
  stream.WriteBuffer(data.data(), static_cast<std::int32_t>(data.size()));
  tsha::TSHA sha(nullptr);
  for (auto _ : state) {
    stream.SetPosition(0);
    sha.Init();
    sha.HashStream(&stream);
    benchmark::DoNotOptimize(sha.Finish());
  }
  state.SetBytesProcessed(state.iterations() * kStreamSize);
}

struct EvpSha1 {
  EvpSha1() : Ctx(EVP_MD_CTX_new()) { EVP_DigestInit_ex(Ctx, EVP_sha1(), nullptr); }
  ~EvpSha1() { EVP_MD_CTX_free(Ctx); }
  void Update(const void* Data, std::size_t Len) { EVP_DigestUpdate(Ctx, Data, Len); }
  void Finish() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestFinal_ex(Ctx, digest, &n);
    benchmark::DoNotOptimize(digest);
  }
  EVP_MD_CTX* Ctx;
};

void BM_OpenSslInMemory(benchmark::State& state) {
  const auto data = Pattern(kChunk);
  for (auto _ : state) {
    EvpSha1 sha;
    for (std::int64_t done = 0; done < kFileSize; done += kChunk)
      for (std::size_t p = 0; p < kChunk; p += 2048) sha.Update(data.data() + p, 2048);
    sha.Finish();
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
}

// HashFile's reading loop with OpenSSL in place of Update.
void BM_OpenSslFromFileStream(benchmark::State& state) {
  const std::string& path = FilePath();
  for (auto _ : state) {
    EvpSha1 sha;
    std::uint8_t buffer[2048] = {};
    tsha::TFileStream stream(path, tsha::fmOpenRead | tsha::fmShareDenyWrite);
    for (std::int32_t n; (n = stream.Read(buffer, 2048)) > 0;)
      sha.Update(buffer, static_cast<std::size_t>(n));
    sha.Finish();
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
}

BENCHMARK(BM_UpdateInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UpdateWholeFileInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HashFileCached)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadsAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstHashFileOfAProcess)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(4);
BENCHMARK(BM_HashStreamFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HashStreamIfstream)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HashStreamMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenSslInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenSslFromFileStream)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's best throughput over its repetitions for the ratios:
// the machine is shared, and what is measured is what the code can do.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& reports) override {
    ConsoleReporter::ReportRuns(reports);
    for (const Run& run : reports) {
      if (run.run_type == Run::RT_Aggregate) continue;
      const auto it = run.counters.find("bytes_per_second");
      if (it == run.counters.end()) continue;
      double& best = Rate[run.run_name.function_name];
      best = std::max(best, static_cast<double>(it->second));
      // Manual time is the child's CPU time (see BM_FirstHashFileOfAProcess).
      const double cpu = run.run_name.function_name == "BM_FirstHashFileOfAProcess"
                             ? run.GetAdjustedRealTime()
                             : run.GetAdjustedCPUTime();
      double& fastest = Cpu[run.run_name.function_name];
      fastest = fastest == 0 ? cpu : std::min(fastest, cpu);
    }
  }
  std::map<std::string, double> Rate;
  std::map<std::string, double> Cpu;  // least CPU time per iteration
};

void PrintRatio(const RatioReporter& r, const char* Label, const char* Num, const char* Den) {
  const auto n = r.Rate.find(Num);
  const auto d = r.Rate.find(Den);
  if (n == r.Rate.end() || d == r.Rate.end()) return;
  std::printf("  %-60s %.3f\n", Label, n->second / d->second);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--first-hash-file") {
    std::printf("%.9f\n", FirstHashFileSeconds(argv[2]));
    return 0;
  }
  gSelf = std::filesystem::read_symlink("/proc/self/exe").string();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("compression path: %s\n", tsha::ActiveBackend());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nratios of throughput, same run:\n");
  PrintRatio(reporter, "HashFile / one Update of the same 1 GiB (target >= 0.95)",
             "BM_HashFileCached", "BM_UpdateWholeFileInMemory");
  PrintRatio(reporter, "HashFile / Update from a buffer in cache", "BM_HashFileCached",
             "BM_UpdateInMemory");
  // On one thread the reads' copies out of the page cache and the hashing
  // take turns: 1 / (1 + read time / hash time) bounds the second ratio.
  const auto reads = reporter.Rate.find("BM_ReadsAlone");
  const auto hash = reporter.Rate.find("BM_UpdateInMemory");
  if (reads != reporter.Rate.end() && hash != reporter.Rate.end())
    std::printf("  %-60s %.3f\n", "  its bound on one thread",
                1 / (1 + hash->second / reads->second));
  const auto first = reporter.Cpu.find("BM_FirstHashFileOfAProcess");
  const auto later = reporter.Cpu.find("BM_HashFileCached");
  if (first != reporter.Cpu.end() && later != reporter.Cpu.end())
    std::printf("  %-60s %.3f\n", "CPU time: first HashFile of a process / a later one",
                first->second / later->second);
  PrintRatio(reporter, "HashStream (TFileStream) / HashFile", "BM_HashStreamFile",
             "BM_HashFileCached");
  PrintRatio(reporter, "HashStream (std::ifstream) / HashFile", "BM_HashStreamIfstream",
             "BM_HashFileCached");
  PrintRatio(reporter, "HashStream (memory stream) / Update in memory", "BM_HashStreamMemory",
             "BM_UpdateInMemory");
  PrintRatio(reporter, "OpenSSL via TFileStream / OpenSSL in memory", "BM_OpenSslFromFileStream",
             "BM_OpenSslInMemory");
  PrintRatio(reporter, "tsha Update / OpenSSL, in memory", "BM_UpdateInMemory",
             "BM_OpenSslInMemory");
  benchmark::Shutdown();
}
