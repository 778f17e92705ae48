// The ladder of compression paths and the choice among them, made once.
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compress.h"
#include "tsha/platform/sysutils.h"

namespace tsha::detail {
namespace {

constexpr std::array kLadder = {
#if defined(TSHA_HAVE_SHANI)
    &kShaniBackend,
#endif
#if defined(TSHA_HAVE_AVX512)
    &kAvx512Backend,
#endif
#if defined(TSHA_HAVE_AVX2)
    &kAvx2Backend,
#endif
#if defined(TSHA_HAVE_SSSE3)
    &kSsse3Backend,
#endif
    &kPortableBackend,
};

#if defined(TSHA_HAVE_SHANI)
constexpr std::array<const Backend*, 1> kComparisonBuilds = {&kShaniMsg2Backend};
#else
constexpr std::array<const Backend*, 0> kComparisonBuilds = {};
#endif

// Adds Name to a comma-separated list unless it is there already.
void AddName(std::string& List, const char* Name) {
  if (List.find(Name) != std::string::npos) return;
  if (!List.empty()) List += ", ";
  List += Name;
}

// Read on every compression, written by tests and benchmarks on other threads.
std::atomic<const Backend*> gForced{nullptr};

}  // namespace

const Backend& ChoosePath(const char* Forced) {
  if (Forced == nullptr || *Forced == '\0') {
    for (const Backend* b : kLadder)
      if (b->Available()) return *b;
    return kPortableBackend;
  }
  std::string known;
  std::string runnable;
  for (const Backend* b : kLadder) {
    // Where builds share a name (the SIMD ones, the SHA ones) the first this CPU
    // runs wins.
    if (std::strcmp(b->Name, Forced) == 0 && b->Available()) return *b;
    AddName(known, b->Name);
    if (b->Available()) AddName(runnable, b->Name);
  }
  const std::string what = "TSHA_BACKEND=" + std::string(Forced) + ": ";
  for (const Backend* b : kLadder)
    if (std::strcmp(b->Name, Forced) == 0)
      throw Exception(what + "this CPU cannot run that compression path (it runs: " + runnable +
                      ")");
  throw Exception(what + "unknown compression path (expected one of: " + known + ")");
}

std::span<const Backend* const> Backends() {
  return kLadder;
}

std::span<const Backend* const> ComparisonBuilds() {
  return kComparisonBuilds;
}

const Backend& ActivePath() {
  if (const Backend* forced = gForced.load(std::memory_order_acquire)) return *forced;
  // A failed choice is not cached: every use reports it again.
  static const Backend& chosen = ChoosePath(std::getenv("TSHA_BACKEND"));
  return chosen;
}

void ForcePathForTesting(const Backend* Path) {
  gForced.store(Path, std::memory_order_release);
}

}  // namespace tsha::detail
