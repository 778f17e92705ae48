// The ladder of lane paths and the choice among them: each path this CPU
// runs and the single-stream path are timed once per process, and the
// figures decide.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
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

// Order matters only for the names listed in messages: the figures choose.
constexpr std::array kLaneLadder = {
#if defined(TSHA_HAVE_AVX512_LANES)
    &kAvx512Lanes,
#endif
#if defined(TSHA_HAVE_BOTH_LANES)
    &kAvx2Shani4Lanes, &kAvx2Shani2Lanes,
#endif
#if defined(TSHA_HAVE_AVX2_LANES)
    &kAvx2Lanes,
#endif
#if defined(TSHA_HAVE_SHANI_LANES)
    &kShani4Lanes,     &kShani3Lanes,     &kShani2Lanes,
#endif
#if defined(TSHA_HAVE_SSE_LANES)
    &kSseLanes,
#endif
#if defined(TSHA_HAVE_SHAE_LANES)
    &kShae2Lanes,
#endif
    &kNoLanes,
};
static_assert(kLaneLadder.size() <= kMaxLanePaths);

bool Timed(const LanePath& P) {
  return P.Sha1 != nullptr && P.Available();
}

// Every timing covers this many blocks, so that the clock's own cost and
// resolution (a microsecond on some systems) stay small beside it.
constexpr std::size_t kBlocksPerTiming = 48;
constexpr int kRounds = 15;

template <class F>
double Nanoseconds(F Run) {
  const auto start = std::chrono::steady_clock::now();
  Run();
  const auto end = std::chrono::steady_clock::now();
  // A clock too coarse to see the run must not make a path look free.
  return std::max(std::chrono::duration<double, std::nano>(end - start).count(), 1.0);
}

struct Chosen {
  LaneChoice Choice;
  LaneFigures Figures;
  const char* Why;  // "measured", "TSHA_LANES" or "TSHA_BACKEND"
};

Chosen Choose(bool Sha1) {
  const LanePath* named = NamedLanePath(std::getenv("TSHA_LANES"), std::getenv("TSHA_BACKEND"));
  if (named == &kNoLanes) {
    const bool byBackend = std::getenv("TSHA_LANES") == nullptr || *std::getenv("TSHA_LANES") == 0;
    return {{&kNoLanes, 2}, {}, byBackend ? "TSHA_BACKEND" : "TSHA_LANES"};
  }
  const LaneFigures f = MeasureLanes(ChoosePath(std::getenv("TSHA_BACKEND")), Sha1);
  return {ChooseLanes(f, named), f, named != nullptr ? "TSHA_LANES" : "measured"};
}

const Chosen& ChosenFor(bool Sha1) {
  // A failed choice is not kept: every use reports it again.
  if (Sha1) {
    static const Chosen sha1 = Choose(true);
    return sha1;
  }
  static const Chosen sha0 = Choose(false);
  return sha0;
}

const LanePath* gForcedPath = nullptr;
LaneChoice gForced[2] = {};

}  // namespace

const LanePath kNoLanes = {"off", 1, nullptr, nullptr, Always};

std::span<const LanePath* const> LanePaths() {
  return kLaneLadder;
}

LaneChoice ChooseLanes(const LaneFigures& Figures, const LanePath* Named) {
  const LaneChoice none = {&kNoLanes, kNoLanes.Lanes + 1};
  if (Named == &kNoLanes) return none;
  const auto minBusy = [&](const LaneFigure& f) -> std::size_t {
    if (!(Figures.SingleNs > 0)) return f.Path->Lanes + 1;
    return static_cast<std::size_t>(std::min(f.StepNs / Figures.SingleNs, 1e6)) + 1;
  };
  const LaneFigure* best = nullptr;
  for (std::size_t i = 0; i < Figures.Count; ++i) {
    const LaneFigure& f = Figures.Paths[i];
    if (Named != nullptr) {
      if (f.Path == Named) return {Named, std::min(minBusy(f), Named->Lanes)};
      continue;
    }
    if (minBusy(f) > f.Path->Lanes) continue;  // never beats the single stream
    // Blocks a nanosecond, all lanes busy.
    if (best == nullptr || static_cast<double>(f.Path->Lanes) * best->StepNs >
                               static_cast<double>(best->Path->Lanes) * f.StepNs)
      best = &f;
  }
  if (Named != nullptr) return {Named, Named->Lanes};  // not measured: while all are busy
  return best != nullptr ? LaneChoice{best->Path, minBusy(*best)} : none;
}

LaneFigures MeasureLanes(const Backend& Single, bool Sha1) {
  const auto begin = std::chrono::steady_clock::now();
  alignas(64) std::uint8_t data[kBlocksPerTiming * 64];
  for (std::size_t i = 0; i < sizeof data; ++i) data[i] = static_cast<std::uint8_t>(i * 151 + 7);
  LaneFigures f;
  for (const LanePath* p : kLaneLadder)
    if (Timed(*p)) f.Paths[f.Count++] = {p, 0.0};
  const CompressFn one = Sha1 ? Single.Sha1 : Single.Sha0;
  std::uint32_t state[5 * kMaxLanes] = {};
  std::uint32_t schedule[16];
  const auto timeSingle = [&](std::size_t blocks) {
    return Nanoseconds([&] { one(state, schedule, data, blocks); }) / static_cast<double>(blocks);
  };
  const auto timeStep = [&](const LanePath& p, std::size_t steps) {
    const std::uint8_t* src[kMaxLanes];
    for (std::size_t l = 0; l < p.Lanes; ++l) src[l] = data + l * steps * 64;
    const LaneCompressFn many = Sha1 ? p.Sha1 : p.Sha0;
    return Nanoseconds([&] { many(state, src, steps); }) / static_cast<double>(steps);
  };
  // Each path once untimed (its code's first run faults its pages in),
  // then a first look, one step of each: a path far slower than the single
  // stream (a CPU may stall on mixing instruction sets) is timed no more,
  // so that it cannot make the calibration long.
  timeSingle(1);
  for (std::size_t i = 0; i < f.Count; ++i) timeStep(*f.Paths[i].Path, 1);
  double single = timeSingle(kBlocksPerTiming / 8);
  bool hopeless[kMaxLanePaths] = {};
  for (std::size_t i = 0; i < f.Count; ++i) {
    LaneFigure& p = f.Paths[i];
    p.StepNs = timeStep(*p.Path, 1);
    hopeless[i] = p.StepNs > 4 * single * static_cast<double>(p.Path->Lanes);
  }
  // Rounds go through every path in turn, so that a change of clock speed
  // or a neighbour's burst of work falls on all of them alike; the best of
  // each is kept.
  for (int round = 0; round < kRounds; ++round) {
    single = std::min(single, timeSingle(kBlocksPerTiming));
    for (std::size_t i = 0; i < f.Count; ++i) {
      if (hopeless[i]) continue;
      LaneFigure& p = f.Paths[i];
      p.StepNs = std::min(p.StepNs, timeStep(*p.Path, kBlocksPerTiming / p.Path->Lanes));
    }
  }
  f.SingleNs = single;
  f.TookNs =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count();
  return f;
}

const LanePath* NamedLanePath(const char* Lanes, const char* Backend) {
  if (Lanes == nullptr || *Lanes == '\0') {
    // A forced single-stream path is what the caller wants every message on.
    if (Backend != nullptr && *Backend != '\0') return &kNoLanes;
    return nullptr;
  }
  std::string known;
  std::string runnable;
  bool exists = false;
  for (const LanePath* p : kLaneLadder) {
    if (std::strcmp(p->Name, Lanes) == 0) {
      if (p->Available()) return p;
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

const LaneChoice& ActiveLaneChoice(bool Sha1) {
  if (gForcedPath != nullptr) return gForced[Sha1 ? 1 : 0];
  return ChosenFor(Sha1).Choice;
}

std::string DescribeLaneChoice() {
  const Chosen& c = ChosenFor(true);
  std::string text = c.Choice.Path->Name;
  if (c.Choice.Path != &kNoLanes)
    text += " from " + std::to_string(c.Choice.MinBusy) + " busy of " +
            std::to_string(c.Choice.Path->Lanes);
  text += std::string(" (") + c.Why;
  if (c.Figures.Count > 0) {
    // Per block, so that paths of different widths compare at a glance.
    char buf[64];
    std::snprintf(buf, sizeof buf, " in %.0f us; SHA-1 ns a block: single %.1f",
                  c.Figures.TookNs / 1000, c.Figures.SingleNs);
    text += buf;
    for (std::size_t i = 0; i < c.Figures.Count; ++i) {
      const LaneFigure& f = c.Figures.Paths[i];
      std::snprintf(buf, sizeof buf, ", %s %.1f", f.Path->Name,
                    f.StepNs / static_cast<double>(f.Path->Lanes));
      text += buf;
    }
  }
  return text + ")";
}

void ForceLanePathForTesting(const LanePath* Path, std::size_t MinBusy) {
  gForcedPath = Path;
  if (Path == nullptr) return;
  for (const bool sha1 : {false, true}) {
    std::size_t busy = MinBusy;
    if (Path == &kNoLanes)
      busy = Path->Lanes + 1;
    else if (busy == 0)
      busy = ChooseLanes(MeasureLanes(ChoosePath(nullptr), sha1), Path).MinBusy;
    gForced[sha1 ? 1 : 0] = {Path, busy};
  }
}

}  // namespace tsha::detail
