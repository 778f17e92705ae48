// Every lane path against the portable single-stream path, message by
// message: through the raw lane compression, HashMany and the streaming
// hasher fed in odd pieces, on both variants; the choice among the paths
// from given figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "lanes.h"
#include "tsha/hash_many.h"
#include "tsha_test/support.h"

#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define TSHA_TEST_EXPECT_DEFINED(p, n) VALGRIND_CHECK_MEM_IS_DEFINED(p, n)
#else
#define TSHA_TEST_EXPECT_DEFINED(p, n) ((void)(p), (void)(n))
#endif

namespace tsha::detail {
#if defined(TSHA_TEST_AVX512_SIMDE)
extern const LanePath kAvx512SimdeLanes;
#endif
void PrintTo(const LanePath* p, std::ostream* os) {
  *os << p->Name;
}
#if defined(TSHA_TEST_SHANI_EMULATED)
// compress_lanes_shani.cpp over the instruction model, built for this test.
extern const LanePath kShani2LanesEmulated;
extern const LanePath kShani3LanesEmulated;
extern const LanePath kShani4LanesEmulated;
extern const LanePath kAvx2Shani2LanesEmulated;
extern const LanePath kAvx2Shani4LanesEmulated;
#endif
}  // namespace tsha::detail

namespace {

using tsha::TLaneHasher;
using tsha::TSHADigest;
using tsha::detail::LanePath;
using Bytes = std::vector<std::uint8_t>;
using LaneState = TLaneHasher::TLaneState;

constexpr tsha::THashType kTypes[] = {tsha::htSHA1, tsha::htSHA};

// Eight lanes on the portable path, each lane's state checked to be defined
// before it is compressed: under valgrind (the lane_tests_valgrind test) a
// scheduler that compresses indeterminate values fails.
void CheckedCompress(bool sha1, std::uint32_t* state, const std::uint8_t* const* data,
                     std::size_t blocks) {
  constexpr std::size_t n = 8;
  TSHA_TEST_EXPECT_DEFINED(state, 5 * n * sizeof *state);
  for (std::size_t l = 0; l < n; ++l) {
    std::uint32_t one[5], schedule[16];
    for (int k = 0; k < 5; ++k) one[k] = state[k * n + l];
    const auto& portable = tsha::detail::kPortableBackend;
    (sha1 ? portable.Sha1 : portable.Sha0)(one, schedule, data[l], blocks);
    for (int k = 0; k < 5; ++k) state[k * n + l] = one[k];
  }
}
const LanePath kCheckedLanes = {"checked", 8,
                                [](std::uint32_t* s, const std::uint8_t* const* d, std::size_t b) {
                                  CheckedCompress(true, s, d, b);
                                },
                                [](std::uint32_t* s, const std::uint8_t* const* d, std::size_t b) {
                                  CheckedCompress(false, s, d, b);
                                },
                                [] { return true; }};

// Every lane path built, the checked one, and the SHA-extension streams over
// the instruction model where they are built.
std::vector<const LanePath*> TestedPaths() {
  auto built = tsha::detail::LanePaths();
  std::vector<const LanePath*> paths(built.begin(), built.end());
  paths.push_back(&kCheckedLanes);
#if defined(TSHA_TEST_SHANI_EMULATED)
  paths.insert(paths.end(),
               {&tsha::detail::kShani2LanesEmulated, &tsha::detail::kShani3LanesEmulated,
                &tsha::detail::kShani4LanesEmulated, &tsha::detail::kAvx2Shani2LanesEmulated,
                &tsha::detail::kAvx2Shani4LanesEmulated});
#endif
#if defined(TSHA_TEST_AVX512_SIMDE)
  paths.push_back(&tsha::detail::kAvx512SimdeLanes);  // on portable intrinsics
#endif
  return paths;
}

TSHADigest Expected(const Bytes& m, tsha::THashType type) {
  tsha::detail::ForcePathForTesting(&tsha::detail::kPortableBackend);
  const TSHADigest d = tsha_test::OneShot(m, type);
  tsha::detail::ForcePathForTesting(nullptr);
  return d;
}

std::span<const std::byte> AsBytes(const std::uint8_t* p, std::size_t n) {
  return {reinterpret_cast<const std::byte*>(p), n};
}

// Messages each copied one byte past an aligned start, so no path can count
// on alignment.
struct MessageSet {
  std::vector<Bytes> Stores;
  std::vector<std::span<const std::byte>> Spans;
  std::vector<Bytes> Plain;

  MessageSet(std::mt19937_64& rng, const std::vector<std::size_t>& lengths) {
    for (const std::size_t n : lengths) {
      Plain.push_back(tsha_test::RandomBytes(rng, n));
      Stores.push_back(Bytes(n + 1));
      if (n != 0) std::memcpy(Stores.back().data() + 1, Plain.back().data(), n);
    }
    for (const Bytes& s : Stores) Spans.push_back(AsBytes(s.data() + 1, s.size() - 1));
  }
};

class LaneTest : public ::testing::TestWithParam<const LanePath*> {
 protected:
  void SetUp() override {
    if (!Path().Available()) GTEST_SKIP() << "this CPU cannot run the " << Path().Name << " lanes";
    tsha::detail::ForceLanePathForTesting(&Path(), 1);
  }
  void TearDown() override { tsha::detail::ForceLanePathForTesting(nullptr); }
  const LanePath& Path() const { return *GetParam(); }

  // Lanes always, and lanes only while every one is busy (the rest single-stream).
  std::vector<std::size_t> MinBusy() const { return {1, Path().Lanes}; }

  void ExpectHashMany(const MessageSet& set, const std::string& what) {
    for (const std::size_t minBusy : MinBusy()) {
      tsha::detail::ForceLanePathForTesting(&Path(), minBusy);
      for (const tsha::THashType type : kTypes) {
        std::vector<TSHADigest> digests(set.Spans.size());
        tsha::HashMany(type, set.Spans, digests);
        for (std::size_t i = 0; i < digests.size(); ++i)
          ASSERT_EQ(tsha_test::Hex(digests[i]), tsha_test::Hex(Expected(set.Plain[i], type)))
              << what << ", message " << i << " of " << set.Plain[i].size() << " bytes, type "
              << int(type) << ", lanes from " << minBusy << " busy";
      }
    }
  }
};

std::string Label(const ::testing::TestParamInfo<const LanePath*>& info) {
  std::string name = info.param->Name;
  for (char& c : name)
    if (c == '-' || c == '+') c = '_';
  return name;
}

TEST_P(LaneTest, CompressesEachLaneAsThePortablePath) {
  if (Path().Sha1 == nullptr) GTEST_SKIP() << "no lane compression without lanes";
  std::mt19937_64 rng(5);
  const std::size_t n = Path().Lanes;
  for (const bool sha1 : {true, false}) {
    for (const std::size_t blocks : {1, 2, 5}) {
      std::vector<Bytes> data;
      std::vector<const std::uint8_t*> src;
      for (std::size_t l = 0; l < n; ++l)
        data.push_back(tsha_test::RandomBytes(rng, blocks * 64 + l));
      for (std::size_t l = 0; l < n; ++l) src.push_back(data[l].data() + l);  // every alignment
      std::vector<std::uint32_t> lanes(5 * n);
      for (auto& w : lanes) w = static_cast<std::uint32_t>(rng());
      std::vector<std::uint32_t> before = lanes;
      (sha1 ? Path().Sha1 : Path().Sha0)(lanes.data(), src.data(), blocks);
      for (std::size_t l = 0; l < n; ++l) {
        std::uint32_t state[5], schedule[16];
        for (int k = 0; k < 5; ++k) state[k] = before[k * n + l];
        const auto& portable = tsha::detail::kPortableBackend;
        (sha1 ? portable.Sha1 : portable.Sha0)(state, schedule, src[l], blocks);
        for (int k = 0; k < 5; ++k)
          EXPECT_EQ(lanes[k * n + l], state[k])
              << "lane " << l << ", word " << k << ", " << blocks << " blocks, sha1 " << sha1;
      }
    }
  }
}

// The edge lengths, turned by one place for every lane, so that each lane sees
// each length and lanes finish at different times.
TEST_P(LaneTest, EdgeLengthsInEveryLane) {
  const std::vector<std::size_t> edges = {0, 1, 55, 56, 63, 64, 65, 119, 120, 128, 1000, 4097};
  std::mt19937_64 rng(7);
  // At least twice as many messages as lanes, so that all lanes are busy.
  const std::size_t count = std::max(edges.size(), 2 * Path().Lanes);
  for (std::size_t turn = 0; turn < Path().Lanes; ++turn) {
    std::vector<std::size_t> lengths;
    for (std::size_t i = 0; i < count; ++i) lengths.push_back(edges[(i + turn) % edges.size()]);
    ExpectHashMany(MessageSet(rng, lengths), "turn " + std::to_string(turn));
  }
}

TEST_P(LaneTest, FewerAndMoreMessagesThanLanes) {
  std::mt19937_64 rng(9);
  for (const std::size_t count : {0, 1, 2, 3, 5, 7, 8, 9, 15, 17, 37}) {
    std::vector<std::size_t> lengths;
    for (std::size_t i = 0; i < count; ++i) lengths.push_back(rng() % 700);
    ExpectHashMany(MessageSet(rng, lengths), std::to_string(count) + " messages");
  }
}

// The streaming form as the command uses it: pieces of odd sizes, the lanes
// fed in random order, each piece scribbled over as soon as its lane is
// hungry again (the hasher may keep no pointer into it).
TEST_P(LaneTest, PiecesInAnyOrder) {
  std::mt19937_64 rng(13);
  for (const std::size_t minBusy : MinBusy())
    for (const tsha::THashType type : kTypes) {
      tsha::detail::ForceLanePathForTesting(&Path(), minBusy);
      std::vector<std::size_t> lengths;
      for (int i = 0; i < 23; ++i) lengths.push_back(rng() % 3000);
      const MessageSet set(rng, lengths);
      TLaneHasher hasher(type);
      const std::size_t lanes = hasher.Lanes();
      std::vector<std::size_t> owner(lanes), taken(lanes);
      std::vector<Bytes> piece(lanes);
      std::vector<TSHADigest> digests(lengths.size());
      std::size_t next = 0, done = 0;
      while (done < lengths.size()) {
        for (std::size_t k = 0; k < lanes; ++k) {
          const std::size_t i = (k + rng()) % lanes;  // a different order every round
          if (hasher.State(i) == LaneState::Done) {
            digests[owner[i]] = hasher.Collect(i);
            ++done;
          }
          if (hasher.State(i) == LaneState::Free && next < lengths.size()) {
            hasher.Open(i);
            owner[i] = next++;
            taken[i] = 0;
          }
          if (hasher.State(i) != LaneState::Hungry) continue;
          std::fill(piece[i].begin(), piece[i].end(), std::uint8_t{0xA5});
          const Bytes& m = set.Plain[owner[i]];
          if (taken[i] == m.size()) {
            hasher.Finish(i);
            continue;
          }
          const std::size_t n = std::min<std::size_t>(m.size() - taken[i], 1 + rng() % 300);
          piece[i].assign(m.begin() + taken[i], m.begin() + taken[i] + n);
          hasher.Update(i, AsBytes(piece[i].data(), n));
          taken[i] += n;
        }
        hasher.Run();
      }
      for (std::size_t i = 0; i < digests.size(); ++i)
        EXPECT_EQ(tsha_test::Hex(digests[i]), tsha_test::Hex(Expected(set.Plain[i], type)))
            << "message " << i << ", lanes from " << minBusy << " busy";
    }
}

// A hasher each on several threads, as the command's jobs run them.
TEST_P(LaneTest, SeparateHashersOnSeparateThreads) {
  std::mt19937_64 rng(17);
  std::vector<std::size_t> lengths;
  for (int i = 0; i < 20; ++i) lengths.push_back(rng() % 5000);
  const MessageSet set(rng, lengths);
  std::vector<TSHADigest> expected;
  for (const Bytes& m : set.Plain) expected.push_back(Expected(m, tsha::htSHA1));
  std::vector<std::vector<TSHADigest>> got(6, std::vector<TSHADigest>(lengths.size()));
  std::vector<std::thread> threads;
  for (auto& g : got)
    threads.emplace_back([&set, &g] { tsha::HashMany(tsha::htSHA1, set.Spans, g); });
  for (auto& t : threads) t.join();
  for (const auto& g : got) EXPECT_EQ(g, expected);
}

// A lane finished while another stays hungry: Run alone must finish it,
// whether lanes run from 2 busy lanes (Run may wait once for the hungry
// one), only while all are busy, or never.
TEST_P(LaneTest, RunAloneDrainsAFinishedLane) {
  if (Path().Lanes < 2) GTEST_SKIP() << "one lane: nothing to wait for";
  std::mt19937_64 rng(19);
  const Bytes a = tsha_test::RandomBytes(rng, 10), b = tsha_test::RandomBytes(rng, 1000);
  for (const std::size_t minBusy : {std::size_t{2}, Path().Lanes, Path().Lanes + 1})
    for (const tsha::THashType type : kTypes) {
      tsha::detail::ForceLanePathForTesting(&Path(), minBusy);
      TLaneHasher h(type);
      h.Open(0);
      h.Update(0, AsBytes(a.data(), a.size()));
      EXPECT_EQ(h.State(0), LaneState::Hungry) << "less than a block is taken whole";
      h.Open(1);
      h.Update(1, AsBytes(b.data(), b.size()));
      EXPECT_EQ(h.State(1), LaneState::Busy);
      // Each loop may wait once, then must progress; a hang fails by count.
      int runs = 0;
      while (h.State(1) == LaneState::Busy && runs < 5) {
        h.Run();
        ++runs;
      }
      ASSERT_EQ(h.State(1), LaneState::Hungry) << "lanes from " << minBusy;
      EXPECT_LE(runs, 2);
      h.Finish(1);
      runs = 0;
      while (h.State(1) != LaneState::Done && runs < 5) {
        h.Run();
        ++runs;
      }
      ASSERT_EQ(h.State(1), LaneState::Done) << "lanes from " << minBusy;
      EXPECT_LE(runs, 2);
      EXPECT_EQ(h.Collect(1), Expected(b, type)) << "lanes from " << minBusy;
      EXPECT_EQ(h.State(0), LaneState::Hungry);
      h.Finish(0);
      for (runs = 0; h.State(0) != LaneState::Done && runs < 5; ++runs) h.Run();
      ASSERT_EQ(h.State(0), LaneState::Done);
      EXPECT_EQ(h.Collect(0), Expected(a, type));
    }
}

INSTANTIATE_TEST_SUITE_P(Lanes, LaneTest, ::testing::ValuesIn(TestedPaths()), Label);

TEST(HashMany, TooFewDigestsRaisesAndWritesNothing) {
  const Bytes m(10);
  const std::vector<std::span<const std::byte>> spans(3, AsBytes(m.data(), m.size()));
  std::vector<TSHADigest> digests(2, TSHADigest{});
  EXPECT_THROW(tsha::HashMany(tsha::htSHA1, spans, digests), tsha::Exception);
  EXPECT_EQ(digests, std::vector<TSHADigest>(2, TSHADigest{}));
}

TEST(LaneHasher, CallsInTheWrongStateRaise) {
  TLaneHasher hasher;
  const Bytes m(100);
  EXPECT_THROW(hasher.Update(0, AsBytes(m.data(), m.size())), tsha::Exception);  // free
  EXPECT_THROW(hasher.Finish(0), tsha::Exception);
  EXPECT_THROW(hasher.Collect(0), tsha::Exception);
  EXPECT_THROW(hasher.State(hasher.Lanes()), tsha::Exception);
  hasher.Open(0);
  EXPECT_THROW(hasher.Open(0), tsha::Exception);
  hasher.Update(0, AsBytes(m.data(), 63));  // less than a block: still hungry
  EXPECT_EQ(hasher.State(0), LaneState::Hungry);
  hasher.Update(0, AsBytes(m.data(), m.size()));
  EXPECT_EQ(hasher.State(0), LaneState::Busy);
  EXPECT_THROW(hasher.Update(0, AsBytes(m.data(), m.size())), tsha::Exception);
  EXPECT_THROW(hasher.Collect(0), tsha::Exception);
  hasher.Abandon(0);
  EXPECT_EQ(hasher.State(0), LaneState::Free);
}

TEST(LaneChoice, EnvironmentPicksTheLanes) {
  using tsha::detail::kNoLanes;
  using tsha::detail::NamedLanePath;
  EXPECT_EQ(NamedLanePath(nullptr, nullptr), nullptr);  // by the figures
  EXPECT_EQ(NamedLanePath("", ""), nullptr);
  EXPECT_EQ(NamedLanePath("", "portable"), &kNoLanes);
  EXPECT_EQ(NamedLanePath("off", nullptr), &kNoLanes);
  for (const LanePath* p : tsha::detail::LanePaths()) {
    if (p->Available()) {
      EXPECT_EQ(NamedLanePath(p->Name, "portable"), p);
      continue;
    }
    // Built but beyond this CPU (AVX-512 on most): refused, not run.
    try {
      NamedLanePath(p->Name, nullptr);
      ADD_FAILURE() << p->Name << ": no exception";
    } catch (const tsha::Exception& e) {
      EXPECT_EQ(std::string(e.what()).rfind("TSHA_LANES=" + std::string(p->Name) +
                                                ": this CPU cannot run that lane path (it runs: ",
                                            0),
                0u)
          << e.what();
    }
  }
  try {
    NamedLanePath("bogus", nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const tsha::Exception& e) {
    EXPECT_EQ(
        std::string(e.what()).rfind("TSHA_LANES=bogus: unknown lane path (expected one of: ", 0),
        0u)
        << e.what();
  }
}

// The choice from given figures: the most blocks a nanosecond wins if it
// beats the single stream, and lanes pay from floor(step / block) + 1 busy.
TEST(LaneChoice, FiguresPickThePathAndTheBusyLanes) {
  const LanePath wide = {"wide", 8, nullptr, nullptr, nullptr};
  const LanePath narrow = {"narrow", 4, nullptr, nullptr, nullptr};
  const LanePath* none = &tsha::detail::kNoLanes;
  struct Case {
    const char* what;
    double single, wideStep, narrowStep;  // a step < 0: not measured
    const LanePath* named;
    const LanePath* path;
    std::size_t minBusy;
  };
  const Case cases[] = {
      {"narrow does more a nanosecond", 30, 170, 44, nullptr, &narrow, 2},
      {"wide does more a nanosecond", 30, 160, 100, nullptr, &wide, 6},
      {"neither beats the single stream", 10, 170, 44, nullptr, none, 2},
      {"only wide beats it", 12, 90, 50, nullptr, &wide, 8},
      {"a step cheaper than a block", 30, 20, 25, nullptr, &wide, 1},
      {"nothing measured", 30, -1, -1, nullptr, none, 2},
      {"named: runs at least while all are busy", 10, 170, 44, &narrow, &narrow, 4},
      {"named: from fewer when the figures say so", 30, 170, 44, &wide, &wide, 6},
      {"named but not measured", 30, -1, 44, &wide, &wide, 8},
      {"named off", 30, 170, 44, none, none, 2},
  };
  for (const Case& c : cases) {
    tsha::detail::LaneFigures f;
    f.SingleNs = c.single;
    if (c.wideStep >= 0) f.Paths[f.Count++] = {&wide, c.wideStep};
    if (c.narrowStep >= 0) f.Paths[f.Count++] = {&narrow, c.narrowStep};
    const tsha::detail::LaneChoice got = tsha::detail::ChooseLanes(f, c.named);
    EXPECT_EQ(got.Path, c.path) << c.what << ": got " << got.Path->Name;
    EXPECT_EQ(got.MinBusy, c.minBusy) << c.what;
  }
}

// The calibration times every lane path this CPU runs, and nothing else.
TEST(LaneChoice, MeasuresEveryRunnablePath) {
  for (const bool sha1 : {true, false}) {
    const tsha::detail::LaneFigures f =
        tsha::detail::MeasureLanes(tsha::detail::kPortableBackend, sha1);
    std::vector<const LanePath*> timed, runnable;
    for (std::size_t i = 0; i < f.Count; ++i) {
      timed.push_back(f.Paths[i].Path);
      EXPECT_GT(f.Paths[i].StepNs, 0) << f.Paths[i].Path->Name;
    }
    for (const LanePath* p : tsha::detail::LanePaths())
      if (p->Sha1 != nullptr && p->Available()) runnable.push_back(p);
    EXPECT_EQ(timed, runnable);
    EXPECT_GT(f.SingleNs, 0);
  }
}

}  // namespace
