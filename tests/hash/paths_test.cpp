// Every compression path against the portable one: the same chaining values
// and the same 16 schedule words left behind, for any run of blocks, any
// split of a message and the hash type switched between blocks. The SHA
// extension path also runs once more against a software model of its four
// instructions, so it is checked on CPUs that lack them.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "compress.h"
#include "tsha_test/model.h"
#include "tsha_test/support.h"

namespace tsha::detail {
#if defined(TSHA_TEST_SHANI_EMULATED)
extern const Backend kShaniEmulatedBackend;
extern const Backend kShaniMsg2EmulatedBackend;
#endif
}  // namespace tsha::detail

namespace {

using tsha::TSHA;
using tsha::TSHAInspector;
using tsha::detail::Backend;
using tsha_test::Hex;

struct PathCase {
  const Backend* Path;
  std::string Label;
};

void PrintTo(const PathCase& c, std::ostream* os) {
  *os << c.Label;
}

std::vector<PathCase> AllPaths() {
  std::vector<PathCase> cases;
  for (const auto& builds : {tsha::detail::Backends(), tsha::detail::ComparisonBuilds()})
    for (const Backend* b : builds) cases.push_back({b, std::string(b->Name) + "_" + b->Isa});
#if defined(TSHA_TEST_SHANI_EMULATED)
  cases.push_back({&tsha::detail::kShaniEmulatedBackend, "shani_emulated"});
  cases.push_back({&tsha::detail::kShaniMsg2EmulatedBackend, "shani_msg2_emulated"});
#endif
  return cases;
}

// Makes one path active for the length of a test.
class PathTest : public ::testing::TestWithParam<PathCase> {
 protected:
  void SetUp() override {
    if (!Path().Available())
      GTEST_SKIP() << "this CPU cannot run the " << Path().Name << " path (" << Path().Isa << ")";
  }
  void TearDown() override { tsha::detail::ForcePathForTesting(nullptr); }
  const Backend& Path() const { return *GetParam().Path; }
  void Use(const Backend& b) { tsha::detail::ForcePathForTesting(&b); }
};

constexpr tsha::THashType kTypes[] = {tsha::htSHA1, tsha::htSHA};

TEST_P(PathTest, RunsOfBlocksMatchPortable) {
  std::mt19937_64 rng(11);
  for (const bool sha1 : {true, false}) {
    for (const std::size_t blocks : {1, 2, 3, 4, 5, 8, 17}) {
      // One byte in, so that no path can count on aligned input.
      const auto bytes = tsha_test::RandomBytes(rng, blocks * 64 + 1);
      std::uint32_t state[5], expectedState[5];
      for (auto& w : state) w = static_cast<std::uint32_t>(rng());
      std::memcpy(expectedState, state, sizeof state);
      std::uint32_t schedule[16] = {}, expectedSchedule[16] = {};
      const auto& portable = tsha::detail::kPortableBackend;
      (sha1 ? portable.Sha1 : portable.Sha0)(expectedState, expectedSchedule, bytes.data() + 1,
                                             blocks);
      (sha1 ? Path().Sha1 : Path().Sha0)(state, schedule, bytes.data() + 1, blocks);
      const std::string where = (sha1 ? "SHA-1, " : "SHA-0, ") + std::to_string(blocks) + " blocks";
      EXPECT_EQ(std::vector(state, state + 5), std::vector(expectedState, expectedState + 5))
          << where;
      EXPECT_EQ(std::vector(schedule, schedule + 16),
                std::vector(expectedSchedule, expectedSchedule + 16))
          << where;
    }
  }
}

// One operation of a recorded session: an Update of Len bytes, or a switch of
// the hash type before it.
struct Op {
  std::size_t Len;
  tsha::THashType Type;
};

struct Observed {
  std::vector<std::uint32_t> Blocks;  // FBlock after every Update
  std::string Digest;
};

Observed Replay(const std::vector<std::uint8_t>& m, const std::vector<Op>& ops,
                tsha::THashType last) {
  Observed out;
  TSHA sha(nullptr);
  sha.Init();
  std::size_t pos = 0;
  for (const Op& op : ops) {
    sha.SetHashType(op.Type);
    sha.Update(m.data() + pos, static_cast<std::uint32_t>(op.Len));
    pos += op.Len;
    const std::uint32_t* block = TSHAInspector::Block(sha);
    out.Blocks.insert(out.Blocks.end(), block, block + 16);
  }
  sha.SetHashType(last);  // for the padding blocks
  out.Digest = Hex(sha.Finish());
  return out;
}

TEST_P(PathTest, RandomSplitsMatchTheModel) {
  std::mt19937_64 rng(12);
  for (const auto type : kTypes) {
    for (const std::size_t len : tsha_test::kEdgeLengths) {
      const auto m = tsha_test::RandomBytes(rng, len);
      const std::string expected = Hex(tsha_test::ModelDigest(m, type));
      Use(Path());
      EXPECT_EQ(Hex(tsha_test::OneShot(m, type)), expected) << "length " << len;
      for (int trial = 0; trial < 6; ++trial) {
        std::vector<Op> ops;
        for (std::size_t pos = 0; pos < len;) {
          const std::size_t piece = std::min<std::size_t>(len - pos, rng() % 300);
          ops.push_back({piece, type});
          pos += piece;
        }
        Use(tsha::detail::kPortableBackend);
        const Observed portable = Replay(m, ops, type);
        Use(Path());
        const Observed path = Replay(m, ops, type);
        EXPECT_EQ(path.Digest, expected) << "length " << len << " trial " << trial;
        EXPECT_EQ(path.Blocks, portable.Blocks) << "length " << len << " trial " << trial;
      }
    }
  }
}

TEST_P(PathTest, HashTypeSwitchedMidMessage) {
  std::mt19937_64 rng(13);
  const auto m = tsha_test::RandomBytes(rng, 64 * 40 + 17);
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<Op> ops;
    for (std::size_t pos = 0; pos < m.size();) {
      const std::size_t piece = std::min<std::size_t>(m.size() - pos, rng() % 400);
      ops.push_back({piece, rng() % 2 == 0 ? tsha::htSHA1 : tsha::htSHA});
      pos += piece;
    }
    Use(tsha::detail::kPortableBackend);
    const auto last = rng() % 2 == 0 ? tsha::htSHA1 : tsha::htSHA;
    const Observed portable = Replay(m, ops, last);
    Use(Path());
    const Observed path = Replay(m, ops, last);
    EXPECT_EQ(path.Digest, portable.Digest) << "trial " << trial;
    EXPECT_EQ(path.Blocks, portable.Blocks) << "trial " << trial;
  }
}

// A prefix hashed once, then continued in a copy and in the original: each
// gives the digest of its own whole message, mid-block and on block edges.
TEST_P(PathTest, AssignedCopyGoesOnIndependently) {
  std::mt19937_64 rng(14);
  const auto m = tsha_test::RandomBytes(rng, 190 + 2 * 200);
  Use(Path());
  for (const auto type : kTypes) {
    for (const std::size_t prefix : {0, 1, 37, 63, 64, 128, 190}) {
      TSHA original(nullptr);
      original.SetHashType(type);
      original.Init();
      original.Update(m.data(), static_cast<std::uint32_t>(prefix));
      TSHA copy(nullptr);  // htSHA1 until it takes the original's type
      copy.Assign(original);
      // Different continuations, the copy's first, so that a shared buffer shows.
      copy.Update(m.data() + prefix, 200);
      original.Update(m.data() + prefix + 200, 200);
      const std::vector<std::uint8_t> head(m.begin(), m.begin() + prefix);
      auto copyMessage = head, originalMessage = head;
      copyMessage.insert(copyMessage.end(), m.begin() + prefix, m.begin() + prefix + 200);
      originalMessage.insert(originalMessage.end(), m.begin() + prefix + 200,
                             m.begin() + prefix + 400);
      const std::string where =
          "prefix " + std::to_string(prefix) + ", type " + std::to_string(static_cast<int>(type));
      EXPECT_EQ(Hex(copy.Finish()), Hex(tsha_test::ModelDigest(copyMessage, type))) << where;
      EXPECT_EQ(Hex(original.Finish()), Hex(tsha_test::ModelDigest(originalMessage, type)))
          << where;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, PathTest, ::testing::ValuesIn(AllPaths()), [](const auto& info) {
  std::string name = info.param.Label;  // letters, digits and _ only
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

// The test hook is written while other threads compress (ThreadSanitizer
// reports it unless the hook is atomic).
TEST(Dispatch, ForcingAPathWhileAnotherThreadHashes) {
  std::mt19937_64 rng(13);
  const auto m = tsha_test::RandomBytes(rng, 64 * 40);
  const std::string expected = Hex(tsha_test::OracleSha1(m.data(), m.size()));
  std::atomic<bool> done{false};
  std::thread forcer([&] {
    while (!done) {
      tsha::detail::ForcePathForTesting(&tsha::detail::kPortableBackend);
      tsha::detail::ForcePathForTesting(nullptr);
    }
  });
  for (int round = 0; round < 200; ++round) {
    TSHA sha(nullptr);
    sha.Init();
    for (std::size_t pos = 0; pos < m.size(); pos += 64) sha.Update(m.data() + pos, 64u);
    sha.Finish();
    EXPECT_EQ(sha.GetHashString(), expected) << "round " << round;
  }
  done = true;
  forcer.join();
}

// A rung behind another of the same name and the same check could never be
// chosen: it belongs among the comparison builds.
TEST(Dispatch, EveryRungOfTheLadderCanBeChosen) {
  const auto ladder = tsha::detail::Backends();
  for (std::size_t i = 0; i < ladder.size(); ++i)
    for (std::size_t j = i + 1; j < ladder.size(); ++j)
      EXPECT_FALSE(std::strcmp(ladder[i]->Name, ladder[j]->Name) == 0 &&
                   ladder[i]->Available == ladder[j]->Available)
          << ladder[j]->Isa << " sits behind " << ladder[i]->Isa;
}

TEST(Dispatch, BackendNamesAPathOrFailsClearly) {
  using tsha::detail::ChoosePath;
  const Backend& fastest = ChoosePath(nullptr);
  EXPECT_TRUE(fastest.Available());
  EXPECT_STREQ(ChoosePath("").Name, fastest.Name);
  for (const Backend* b : tsha::detail::Backends()) {
    bool runnable = false;  // some build of this name runs here
    for (const Backend* other : tsha::detail::Backends())
      runnable |= std::strcmp(other->Name, b->Name) == 0 && other->Available();
    if (runnable) {
      EXPECT_STREQ(ChoosePath(b->Name).Name, b->Name);
      EXPECT_TRUE(ChoosePath(b->Name).Available());
      continue;
    }
    try {
      ChoosePath(b->Name);
      ADD_FAILURE() << b->Name << " was accepted on a CPU that cannot run it";
    } catch (const tsha::Exception& e) {
      EXPECT_NE(std::string(e.what()).find("cannot run that compression path"), std::string::npos)
          << e.what();
    }
  }
  for (const char* bad : {"bogus", "SIMD", "portable "}) {
    try {
      ChoosePath(bad);
      ADD_FAILURE() << bad << " was accepted";
    } catch (const tsha::Exception& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find(std::string("TSHA_BACKEND=") + bad + ":"), std::string::npos) << text;
      EXPECT_NE(text.find("(expected one of: "), std::string::npos) << text;
      EXPECT_NE(text.find("portable)"), std::string::npos) << text;
    }
  }
  EXPECT_STREQ(tsha::ActiveBackend(), tsha::detail::ActivePath().Name);
}

}  // namespace
