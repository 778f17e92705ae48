// The engine's observable behaviour: splits, padding edges, the bit count,
// the documented odd cases and the hash type switched mid-message.
#include <gtest/gtest.h>

#include <cstring>

#include "tsha_test/model.h"
#include "tsha_test/support.h"

namespace {

using tsha::TSHA;
using tsha::TSHAInspector;
using tsha_test::Hex;
using tsha_test::ModelDigest;

// The two named hash types. Tests that loop over this array run both message schedules, the
// rotated one of SHA-1 and the plain one.
constexpr tsha::THashType kTypes[] = {tsha::htSHA1, tsha::htSHA};

TEST(Engine, RandomSplitsGiveTheOneUpdateDigest) {
  std::mt19937_64 rng(1);
  for (const auto type : kTypes) {
    for (const std::size_t len : tsha_test::kEdgeLengths) {
      const auto m = tsha_test::RandomBytes(rng, len);
      const auto expected = ModelDigest(m, type);
      // The one-call digest must match the model before any split is tried. ASSERT ends the test
      // here, so a wrong compression is not reported again by all 20 trials.
      ASSERT_EQ(Hex(tsha_test::OneShot(m, type)), Hex(expected)) << "length " << len;
      for (int trial = 0; trial < 20; ++trial) {
        TSHA sha(nullptr);
        sha.SetHashType(type);
        sha.Init();
        std::size_t pos = 0;
        while (pos < len) {
          // A piece may be 0 to 149 bytes long, so empty updates occur mid-message and one call
          // can cover more than two blocks: 149 bytes is two blocks and 21 bytes over.
          const std::size_t piece = std::min<std::size_t>(len - pos, rng() % 150);
          // Even trials use the pointer and length overload, odd ones the byte span overload; both
          // must lead to the same digest.
          if (trial % 2 == 0)
            sha.Update(m.data() + pos, static_cast<std::uint32_t>(piece));
          else
            sha.Update(std::as_bytes(std::span(m).subspan(pos, piece)));
          pos += piece;
        }
        // An empty update after the last byte must not disturb the pending bytes or the count that
        // the padding is built from.
        sha.Update(m.data(), 0);
        EXPECT_EQ(Hex(sha.Finish()), Hex(expected)) << "length " << len << " trial " << trial;
      }
    }
  }
}

TEST(Engine, PendingBytesAndCountFollowEveryUpdate) {
  std::mt19937_64 rng(2);
  const auto m = tsha_test::RandomBytes(rng, 300);
  TSHA sha(nullptr);
  sha.Init();
  std::size_t pos = 0;
  // The running totals are 3, 64, 128, 129, 256 and 300, which leave 3, 0, 0, 1, 0 and 44 bytes
  // pending. That covers filling a started block exactly, a whole block from an empty buffer, and
  // a tail left after a block.
  for (const std::size_t piece : {3, 61, 64, 1, 127, 44}) {
    sha.Update(m.data() + pos, static_cast<std::uint32_t>(piece));
    pos += piece;
    EXPECT_EQ(TSHAInspector::CountLo(sha), pos * 8);
    EXPECT_EQ(TSHAInspector::CountHi(sha), 0u);
    // The pending bytes wait at the start of the buffer.
    EXPECT_EQ(std::memcmp(TSHAInspector::Buffer(sha), m.data() + pos - pos % 64, pos % 64), 0);
  }
}

TEST(Engine, BitCountCarriesIntoHighWord) {
  TSHA sha(nullptr);
  sha.Init();
  TSHAInspector::SetCount(sha, 0, 0xFFFFFFF8u);  // one byte short of 2^29 bytes
  const std::uint8_t two[2] = {1, 2};
  // Two bytes add 16 bits: 0xFFFFFFF8 + 16 is 0x100000008, so the low word wraps to 8 and the high
  // word takes the carry.
  sha.Update(two, 2);
  EXPECT_EQ(TSHAInspector::CountHi(sha), 1u);
  EXPECT_EQ(TSHAInspector::CountLo(sha), 8u);
}

TEST(Engine, DigestBeforeFirstFinishIsZero) {
  TSHA sha(nullptr);
  EXPECT_EQ(sha.GetHashString(), std::string(40, '0'));
  EXPECT_EQ(sha.GetHashDigest(), tsha::TSHADigest{});
  sha.Init();
  // Absorbing input must not show in the stored digest, which stays zero here because Finish has
  // not run.
  sha.HashByte(1);
  EXPECT_EQ(sha.GetHashDigest(), tsha::TSHADigest{});
}

// Without Init the state is zero: the result is one padding block (0x80, then a
// zero count) compressed under all-zero chaining values.
TEST(Engine, FinishWithoutInitCompressesFromZeroState) {
  std::uint8_t pad[64] = {0x80};
  std::uint32_t w[80];
  for (const auto type : kTypes) {
    // Declared inside the loop because the model updates the chaining values in place; each type
    // has to start from zeros again.
    std::uint32_t h[5] = {};
    tsha_test::ModelCompress(h, pad, type == tsha::htSHA1, w);
    const std::string expected = Hex(tsha_test::ModelDigestOf(h));

    TSHA fresh(nullptr);
    fresh.SetHashType(type);
    EXPECT_EQ(Hex(fresh.Finish()), expected);

    TSHA used(nullptr);
    used.SetHashType(type);
    used.Init();
    used.HashString("abc");
    const std::string first = Hex(used.Finish());
    // A second Finish with no Init between gives the same result as a fresh object, so the first
    // one must leave state, count and pending bytes cleared.
    EXPECT_EQ(Hex(used.Finish()), expected);
    EXPECT_NE(first, expected);
  }
}

TEST(Engine, InitAndBurnKeepTheLastDigestUntilNextFinish) {
  TSHA sha(nullptr);
  sha.Init();
  sha.HashString("abc");
  sha.Finish();
  const std::string abc = "A9993E364706816ABA3E25717850C26C9CD0D89D";
  sha.Init();
  EXPECT_EQ(sha.GetHashString(), abc);
  sha.HashString("more");
  // Burn drops the pending "more" but, unlike Finish, leaves the hasher ready for a new message:
  // the Finish below yields the SHA-1 digest of the empty message, not the zero-state result.
  sha.Burn();
  EXPECT_EQ(sha.GetHashString(), abc);
  sha.Finish();
  EXPECT_EQ(sha.GetHashString(), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
}

TEST(Engine, EveryNonZeroHashTypeHashesAsSha) {
  const std::vector<std::uint8_t> m(200, 'x');
  const auto sha0 = Hex(tsha_test::OneShot(m, tsha::htSHA));
  for (const int value : {2, 7, 128, 255})
    EXPECT_EQ(Hex(tsha_test::OneShot(m, static_cast<tsha::THashType>(value))), sha0) << value;
  // Without this check the loop above would also pass if the type were ignored altogether.
  EXPECT_NE(Hex(tsha_test::OneShot(m, tsha::htSHA1)), sha0);
}

// The type is read at every compression: blocks compressed before the switch
// keep the old schedule. Init does not reset it.
TEST(Engine, HashTypeSwitchedBetweenBlocksChangesLaterBlocksOnly) {
  std::mt19937_64 rng(3);
  const auto m = tsha_test::RandomBytes(rng, 300);
  for (const auto first : kTypes) {
    const auto second = first == tsha::htSHA1 ? tsha::htSHA : tsha::htSHA1;
    TSHA sha(nullptr);
    sha.SetHashType(first);
    sha.Init();
    sha.Update(m.data(), 100);  // block 0 compressed, 36 bytes pending
    sha.SetHashType(second);
    // Discards the 100 bytes absorbed so far, so the message starts over at block 0.
    sha.Init();
    sha.SetHashType(first);
    sha.Update(m.data(), 100);
    sha.SetHashType(second);
    // Block 1 joins the 36 bytes pending from before the switch with 28 new ones, yet counts as a
    // later block because it is compressed only now. Blocks 2 and 3 follow, and the last 44 bytes
    // share block 4 with the padding.
    sha.Update(m.data() + 100, 200);
    EXPECT_EQ(sha.HashType(), second);
    const auto expected = ModelDigest(
        m, [&](std::size_t block) { return (block == 0 ? first : second) == tsha::htSHA1; });
    EXPECT_EQ(Hex(sha.Finish()), Hex(expected));
  }
}

// After a compression the block holds the last 16 schedule words, and the
// single-step Transform agrees with the path Update takes.
TEST(Engine, BlockHoldsLastScheduleWordsOnEveryRoute) {
  std::mt19937_64 rng(4);
  for (const auto type : kTypes) {
    // Exactly five blocks and no Finish, so no padding block overwrites the schedule words
    // compared below.
    const auto m = tsha_test::RandomBytes(rng, 64 * 5);
    TSHA viaUpdate(nullptr);
    viaUpdate.SetHashType(type);
    viaUpdate.Init();
    viaUpdate.Update(m.data(), static_cast<std::uint32_t>(m.size()));

    std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::uint32_t w[80];
    for (int b = 0; b < 5; ++b)
      tsha_test::ModelCompress(h, m.data() + 64 * b, type == tsha::htSHA1, w);
    TSHA viaTransform(nullptr);
    viaTransform.SetHashType(type);
    viaTransform.Init();
    for (int b = 0; b < 5; ++b) {
      // The message bytes go in unswapped; the compression itself turns them into big-endian
      // words.
      std::memcpy(TSHAInspector::Block(viaTransform), m.data() + 64 * b, 64);
      TSHAInspector::Transform(viaTransform);
    }
    for (int k = 0; k < 16; ++k) {
      // The schedule runs in a ring of 16 words, with step t in slot t mod 16, so steps 64 to 79
      // end in slots 0 to 15.
      EXPECT_EQ(TSHAInspector::Block(viaUpdate)[k], w[64 + k]) << k;
      EXPECT_EQ(TSHAInspector::Block(viaTransform)[k], w[64 + k]) << k;
    }
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(TSHAInspector::State(viaUpdate)[k], h[k]);
      EXPECT_EQ(TSHAInspector::State(viaTransform)[k], h[k]);
    }
    // The last whole block stays staged, as if it had gone through the buffer.
    EXPECT_EQ(std::memcmp(TSHAInspector::Buffer(viaUpdate), m.data() + 64 * 4, 64), 0);
  }
}

TEST(Engine, SingleStepsFollowTheirDefinitions) {
  TSHA sha(nullptr);
  EXPECT_EQ(TSHAInspector::Rol(0x80000001u, 1), 0x00000003u);
  EXPECT_EQ(TSHAInspector::Rol(0x12345678u, 8), 0x34567812u);
  EXPECT_EQ(TSHAInspector::Rol(0x12345678u, 0),
            0x12345678u);  // a shift by 32 in a hand-made rotate
  std::uint32_t* block = TSHAInspector::Block(sha);
  const std::uint8_t bytes[4] = {0x11, 0x22, 0x33, 0x44};
  std::memcpy(block, bytes, 4);
  EXPECT_EQ(TSHAInspector::Blk0(sha, 0), 0x11223344u);
  // The swapped word must also be written back, since later schedule steps read it from the block.
  EXPECT_EQ(block[0], 0x11223344u);
  // Each word holds a single bit of its own, so the result shows exactly which words were mixed:
  // 0x2105 before the rotation, 0x420A after it.
  for (int k = 0; k < 16; ++k) block[k] = 1u << k;
  // Step 16 of SHA-1 rolls word 0 from words 13, 8, 2 and 0, rotated by one.
  const std::uint32_t mixed = (1u << 13) ^ (1u << 8) ^ (1u << 2) ^ 1u;
  EXPECT_EQ(TSHAInspector::Blk(sha, 16), TSHAInspector::Rol(mixed, 1));
  sha.SetHashType(tsha::htSHA);
  // The block is refilled because the step above overwrote word 0.
  for (int k = 0; k < 16; ++k) block[k] = 1u << k;
  EXPECT_EQ(TSHAInspector::Blk(sha, 16), mixed);
}

TEST(Assign, CopiesTheLastDigestAndTheTypeButNotTheComponent) {
  TSHA source(nullptr);
  source.SetName("Source");
  source.SetTag(7);
  source.SetDesignPosition(3, 4);
  source.SetHashType(tsha::htSHA);
  source.Init();
  source.HashString("abc");
  const tsha::TSHADigest last = source.Finish();
  // Starts a second message, so that the source holds a finished digest of "abc" and an unfinished
  // "ab" at the same time.
  source.Init();
  source.HashString("ab");

  TSHA copy(nullptr);
  copy.SetName("Copy");
  copy.SetTag(1);
  copy.Assign(source);
  EXPECT_EQ(copy.Name(), "Copy");
  EXPECT_EQ(copy.Tag(), 1);
  EXPECT_EQ(copy.DesignInfo(), 0);
  EXPECT_EQ(copy.Owner(), nullptr);
  EXPECT_EQ(copy.HashType(), tsha::htSHA);
  EXPECT_EQ(Hex(copy.GetHashDigest()), Hex(last));
  // The unfinished message is copied too: "ab" from the source plus "c" here gives the digest of
  // "abc".
  copy.HashString("c");
  EXPECT_EQ(Hex(copy.Finish()), Hex(last));

  source.Assign(source);  // changes nothing
  // The source still stands at "ab", so finishing the copy did not touch its state.
  source.HashString("c");
  EXPECT_EQ(Hex(source.Finish()), Hex(last));
}

}  // namespace
