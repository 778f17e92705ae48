// The ladder of lane paths, the choice among them, and the rule that decides
// when lanes beat one message at a time.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lanes.h"
#include "tsha/sha.h"

namespace tsha::detail {
namespace {

bool Always() {
  return true;
}

constexpr std::array kLaneLadder = {
#if defined(TSHA_HAVE_AVX512_LANES)
    &kAvx512Lanes,
#endif
#if defined(TSHA_HAVE_AVX2_LANES)
    &kAvx2Lanes,
#endif
#if defined(TSHA_HAVE_SSE_LANES)
    &kSseLanes,
#endif
    &kNoLanes,
};

// Nanoseconds per 64-byte block of each single-stream path, measured beside
// the lane steps (rule/single). The development machine is an AMD EPYC of
// the first Zen generation at 2 GHz, which splits every 256-bit operation in
// two, so its AVX2 lanes are dear and its SHA extensions cheap: with them
// lanes never pay there (9 busy AVX2 lanes would be needed of 8).
unsigned SingleBlockCost(const Backend& Single) {
  if (std::strcmp(Single.Name, "shani") == 0) return 44;
  if (std::strcmp(Single.Name, "simd") == 0) return 89;
  return 122;
}

const LanePath* gForcedLanes = nullptr;
std::size_t gForcedMinBusy = 0;

}  // namespace

const LanePath kNoLanes = {"off", 1, nullptr, nullptr, Always, 0};

std::span<const LanePath* const> LanePaths() {
  return kLaneLadder;
}

const LanePath& ChooseLanePath(const char* Lanes, const char* Backend) {
  if (Lanes == nullptr || *Lanes == '\0') {
    // A forced single-stream path is what the caller wants every message on.
    if (Backend != nullptr && *Backend != '\0') return kNoLanes;
    for (const LanePath* p : kLaneLadder)
      if (p->Available()) return *p;
    return kNoLanes;
  }
  std::string known;
  std::string runnable;
  bool exists = false;
  for (const LanePath* p : kLaneLadder) {
    if (std::strcmp(p->Name, Lanes) == 0) {
      if (p->Available()) return *p;
      exists = true;
    }
    known += known.empty() ? "" : ", ";
    known += p->Name;
    if (p->Available()) {
      runnable += runnable.empty() ? "" : ", ";
      runnable += p->Name;
    }
  }
  const std::string what = "TSHA_LANES=" + std::string(Lanes) + ": ";
  if (exists)
    throw Exception(what + "this CPU cannot run that lane path (it runs: " + runnable + ")");
  throw Exception(what + "unknown lane path (expected one of: " + known + ")");
}

const LanePath& ActiveLanePath() {
  if (gForcedLanes != nullptr) return *gForcedLanes;
  static const LanePath& chosen =
      ChooseLanePath(std::getenv("TSHA_LANES"), std::getenv("TSHA_BACKEND"));
  return chosen;
}

void ForceLanePathForTesting(const LanePath* Path, std::size_t MinBusy) {
  gForcedLanes = Path;
  gForcedMinBusy = Path != nullptr ? MinBusy : 0;
}

std::size_t MinBusyLanes(const LanePath& Path, const Backend& Single) {
  if (Path.Sha1 == nullptr) return Path.Lanes + 1;
  if (gForcedMinBusy != 0) return gForcedMinBusy;
  const std::size_t rule = Path.StepCost / SingleBlockCost(Single) + 1;
  // Lanes asked for by name run at least while all of them are busy.
  static const bool named = [] {
    const char* lanes = std::getenv("TSHA_LANES");
    return lanes != nullptr && *lanes != '\0';
  }();
  return named ? std::min(rule, Path.Lanes) : rule;
}

}  // namespace tsha::detail
