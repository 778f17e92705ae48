// The collision detector against the published attack files and against the
// plain reference detector, on every compression path and every filter.
#include <gtest/gtest.h>

#include <bitset>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>

#include "collision/detect.h"
#include "collision_reference.h"
#include "compress.h"
#include "tsha/collision.h"
#include "tsha_test/support.h"

namespace tsha::detail {
#if defined(TSHA_TEST_SHANI_EMULATED)
extern const Backend kShaniEmulatedBackend;
#endif
}  // namespace tsha::detail

namespace {

using Bytes = std::vector<std::uint8_t>;
using tsha::TCollisionDetector;
using tsha::detail::Backend;
using tsha::detail::collision::FilterPath;
using tsha_test::Hex;
constexpr std::uint64_t kNone = TCollisionDetector::kNoBlock;

// A file that cannot be opened records a failure but does not stop the test; the caller goes on
// with empty bytes.
Bytes ReadFixture(const std::string& name) {
  std::ifstream in(tsha_test::DataDir() + "/collision/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The detector over Message in pieces of the given sizes (repeated), whole
// when Pieces is empty.
collision_ref::Result Detect(const Bytes& m, bool safe, bool reduced,
                             const std::vector<std::size_t>& pieces = {}) {
  TCollisionDetector d;
  d.SetSafeHash(safe);
  d.SetReducedRound(reduced);
  d.Init();
  if (pieces.empty()) {
    d.Update(m.data(), m.size());
  } else {
    // The sizes are used in turn and the last piece is cut to what remains. A size of 0 would
    // never advance pos. Pieces go through the span overload of Update, the whole message through
    // the pointer overload.
    for (std::size_t pos = 0, k = 0; pos < m.size(); ++k) {
      const std::size_t n = std::min(pieces[k % pieces.size()], m.size() - pos);
      d.Update(std::span(reinterpret_cast<const std::byte*>(m.data() + pos), n));
      pos += n;
    }
  }
  collision_ref::Result r;
  r.Digest = d.Finish();
  r.First = d.Detected() ? d.FirstDetectedBlock() : kNone;
  // The flag and the block number must agree both ways: a detection has a block, and no detection
  // leaves kNoBlock.
  EXPECT_EQ(d.Detected(), d.FirstDetectedBlock() != kNone);
  return r;
}

// ---- Blocks built to meet one vector's conditions ---------------------------

// The conditions are linear in the block's 512 bits: each expanded bit is
// a sum of block bits, tracked here as a 512-bit set.
using Bits = std::bitset<512>;

// Entry [t][k] is the set of block bits whose xor is bit k of expanded word t, with bit 0 the
// lowest. Block bit 32 * t + k stands for bit k of word t, and the other functions here use the
// same numbering.
const std::vector<std::array<Bits, 32>>& ExpandedBits() {
  static const auto bits = [] {
    std::vector<std::array<Bits, 32>> w(80);
    for (int t = 0; t < 16; ++t)
      for (int k = 0; k < 32; ++k) w[t][k].set(32 * t + k);
    for (int t = 16; t < 80; ++t)
      for (int k = 0; k < 32; ++k) {
        const int s = (k + 31) % 32;  // rotl by 1: bit k comes from bit k - 1
        // Xor of words becomes xor of sets. Bit 0 of word 16 is the sum of bit 31 of words 13, 8,
        // 2 and 0, which are block bits 447, 287, 95 and 31.
        w[t][k] = w[t - 3][s] ^ w[t - 8][s] ^ w[t - 14][s] ^ w[t - 16][s];
      }
    return w;
  }();
  return bits;
}

// Changes Block so that every condition (row, value) holds; false when the
// set cannot be met.
bool Solve(std::vector<std::pair<Bits, bool>> rows, Bits& block) {
  // From here on the equations describe the change to the block, not the block itself. A row that
  // covers three set bits and should sum to 0 has odd parity now, so its value becomes true: an
  // odd number of its bits must flip.
  for (auto& [row, value] : rows) value ^= (row & block).count() % 2 != 0;  // what must flip
  std::vector<int> pivots;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t p = 0; p < r; ++p)
      if (rows[r].first[pivots[p]]) {
        rows[r].first ^= rows[p].first;
        rows[r].second ^= rows[p].second;
      }
    if (rows[r].first.none()) {
      // A row with no bits left sums to 0 whatever the block is, so a value of true contradicts
      // the rows before it.
      if (rows[r].second) return false;
      pivots.push_back(-1);
      continue;
    }
    int pivot = 0;
    while (!rows[r].first[pivot]) ++pivot;
    pivots.push_back(pivot);
    // Takes the new pivot out of the earlier rows too, so that a pivot bit stays in its own row
    // alone.
    for (std::size_t p = 0; p < r; ++p)
      if (pivots[p] >= 0 && rows[p].first[pivot]) {
        rows[p].first ^= rows[r].first;
        rows[p].second ^= rows[r].second;
      }
  }
  // Flipping a pivot bit therefore changes the parity of its own row and of no other. Bits that
  // are not pivots keep the values the caller gave them, so a random block stays random outside
  // the conditions.
  for (std::size_t r = 0; r < rows.size(); ++r)
    if (pivots[r] >= 0 && rows[r].second) block.flip(pivots[r]);
  return true;
}

// A random block meeting every condition of vector Dv; with Broken >= 0, the
// same but for that condition of the vector (counted from 0), which fails.
bool BuildBlock(int Dv, int Broken, std::mt19937_64& rng, Bytes& out) {
  Bits block;
  for (int k = 0; k < 512; ++k) block[k] = (rng() & 1) != 0;
  std::vector<std::pair<Bits, bool>> rows;
  int n = 0;
  for (const auto& c : collision_ref::Load().Conditions) {
    if (c.Dv != Dv) continue;
    // The condition compares two expanded bits, so the xor of their sets is a single equation in
    // block bits.
    const Bits row = ExpandedBits()[c.I][c.A] ^ ExpandedBits()[c.J][c.B];
    // n counts this vector's conditions only, and a match with Broken inverts the wanted value:
    // with Xor 1 the broken condition asks for 0. Broken = -1 matches nothing, so all the
    // conditions are to hold.
    rows.push_back({row, (c.Xor != 0) != (n++ == Broken)});
  }
  // Expected for some values of Broken: a condition that follows from the vector's other
  // conditions cannot fail while they hold.
  if (!Solve(rows, block)) return false;
  out.assign(64, 0);
  // Words are stored high byte first, so bit 0 of a word lies in its fourth byte. Block bit 37 is
  // bit 5 of word 1 and goes to byte 7; block bit 63 is the top bit of that word and goes to byte
  // 4 as 0x80.
  for (int k = 0; k < 512; ++k)
    if (block[k]) out[4 * (k / 32) + 3 - (k % 32) / 8] |= static_cast<std::uint8_t>(1u << (k % 8));
  return true;
}

// ---- The fixtures -----------------------------------------------------------

struct Fixture {
  const char* File;
  const char* Sha1;
  // Blocks count from 0, 64 bytes each. The reduced test reports the PDFs one block earlier, at
  // the first of their two attack blocks.
  std::uint64_t Default, Reduced;  // the block reported
};

constexpr Fixture kFixtures[] = {
    {"shattered-1.pdf", "38762CF7F55934B34D179AE6A4C80CADCCBB7F0A", 4, 3},
    {"shattered-2.pdf", "38762CF7F55934B34D179AE6A4C80CADCCBB7F0A", 4, 3},
    {"sha1_reducedsha_coll.bin", "A56374E1CF4C3746499BC7C0ACB39498AD2EE185", kNone, 1},
};

// ---- Every compression path --------------------------------------------------

struct PathCase {
  const Backend* Path;
  std::string Label;
};

void PrintTo(const PathCase& c, std::ostream* os) {
  *os << c.Label;
}

// Lists paths without asking whether this CPU can run them; SetUp does that, so an unavailable
// path shows up as a skipped test instead of disappearing.
std::vector<PathCase> AllPaths() {
  std::vector<PathCase> cases;
  for (const Backend* b : tsha::detail::Backends())
    cases.push_back({b, std::string(b->Name) + "_" + b->Isa});
#if defined(TSHA_TEST_SHANI_EMULATED)
  cases.push_back({&tsha::detail::kShaniEmulatedBackend, "shani_emulated"});
#endif
  return cases;
}

class CollisionPath : public ::testing::TestWithParam<PathCase> {
 protected:
  void SetUp() override {
    if (!GetParam().Path->Available())
      GTEST_SKIP() << "this CPU cannot run the " << GetParam().Label << " path";
    tsha::detail::ForcePathForTesting(GetParam().Path);
  }
  // Runs even when SetUp skipped or an assertion ended the body early, so neither a forced path
  // nor a forced filter carries over into the next test.
  void TearDown() override {
    tsha::detail::ForcePathForTesting(nullptr);
    tsha::detail::collision::ForceFilterForTesting(nullptr);
  }
};

TEST_P(CollisionPath, FixturesGiveTheirVerdictWholeAndInPieces) {
  for (const Fixture& f : kFixtures) {
    const Bytes m = ReadFixture(f.File);
    for (const bool reduced : {false, true}) {
      const std::uint64_t expected = reduced ? f.Reduced : f.Default;
      // The reference runs in safe mode only. The runs with safe hashing off are compared with the
      // listed SHA-1 instead.
      const auto ref = collision_ref::Detect(m, true, reduced);
      ASSERT_EQ(ref.First, expected) << f.File << ": the reference disagrees with the README";
      for (const bool safe : {true, false})
        for (const auto& pieces :
             std::vector<std::vector<std::size_t>>{{}, {1, 63, 200, 7}, {4099}}) {
          const auto r = Detect(m, safe, reduced, pieces);
          const std::string where = std::string(f.File) + (reduced ? " reduced" : " default") +
                                    (safe ? " safe" : " unsafe") + ", " +
                                    std::to_string(pieces.size()) + " piece sizes";
          EXPECT_EQ(r.First, expected) << where;
          // Safe hashing alters the digest only once a block is detected, so without a detection
          // both modes must give the plain SHA-1.
          if (!safe || expected == kNone)
            EXPECT_EQ(Hex(r.Digest), f.Sha1) << where;
          else
            EXPECT_EQ(Hex(r.Digest), Hex(ref.Digest)) << where;
        }
    }
  }
  // Safe hashing parts the pair.
  EXPECT_NE(Hex(Detect(ReadFixture(kFixtures[0].File), true, false).Digest),
            Hex(Detect(ReadFixture(kFixtures[1].File), true, false).Digest));
}

TEST_P(CollisionPath, AgreesWithTheReferenceWithAndWithoutTheFilter) {
  std::mt19937_64 rng(20);
  std::vector<Bytes> messages;
  for (const std::size_t len : tsha_test::kEdgeLengths)
    messages.push_back(tsha_test::RandomBytes(rng, len));
  // Built blocks among random ones, so that the check behind the filter runs.
  for (int dv = 0; dv < 32; dv += 3) {
    Bytes block;
    ASSERT_TRUE(BuildBlock(dv, -1, rng, block));
    // Inserts the built block on a block boundary, at a position that varies with dv. For dv = 12
    // there are three random blocks and the built one goes in at byte 128, as block 2 of four.
    Bytes m = tsha_test::RandomBytes(rng, 64 * (dv % 5) + 64);
    m.insert(m.begin() + 64 * (dv % 5), block.begin(), block.end());
    messages.push_back(m);
  }
  messages.push_back(ReadFixture("sha1_reducedsha_coll.bin"));
  Bytes shattered = ReadFixture("shattered-1.pdf");
  // Ten blocks still include blocks 3 and 4, where the two modes report the attack.
  shattered.resize(640);
  messages.push_back(shattered);
  // The list is made before the loop forces anything, so ActiveFilter gives the filter in use
  // without an override.
  for (const FilterPath* filter :
       {&tsha::detail::collision::ActiveFilter(), &tsha::detail::collision::kNoFilter}) {
    tsha::detail::collision::ForceFilterForTesting(filter);
    for (const Bytes& m : messages)
      for (const bool safe : {true, false})
        for (const bool reduced : {false, true}) {
          const auto ref = collision_ref::Detect(m, safe, reduced);
          // 37 does not divide 64, so blocks are split across calls to Update.
          const auto r = Detect(m, safe, reduced, {37});
          const std::string where = std::string(filter->Name) + " filter, " +
                                    std::to_string(m.size()) + " bytes" + (safe ? " safe" : "") +
                                    (reduced ? " reduced" : "");
          EXPECT_EQ(r.First, ref.First) << where;
          EXPECT_EQ(Hex(r.Digest), Hex(ref.Digest)) << where;
        }
  }
}

TEST_P(CollisionPath, NoDetectionOnKnownVectorsAndRandomInput) {
  std::ifstream in(tsha_test::DataDir() + "/vectors/digests.txt");
  int seen = 0;
  for (std::string line; std::getline(in, line);) {
    // The space belongs to the prefix: it keeps out variants whose names merely start with sha1.
    if (line.rfind("sha1 ", 0) != 0) continue;
    std::istringstream fields(line);
    std::string variant, text, digest;
    std::size_t repeat = 0;
    fields >> variant >> repeat;
    // Takes the first and the last quote of the line, so the text between them may hold spaces and
    // quotes of its own.
    const auto open = line.find('"'), close = line.rfind('"');
    text = line.substr(open + 1, close - open - 1);
    std::istringstream(line.substr(close + 1)) >> digest;
    Bytes m;
    for (std::size_t k = 0; k < repeat; ++k) m.insert(m.end(), text.begin(), text.end());
    // Reduced mode accepts everything the default mode does and more, so no detection here covers
    // both.
    const auto r = Detect(m, true, true);
    EXPECT_EQ(r.First, kNone) << line;
    EXPECT_EQ(Hex(r.Digest), digest) << line;
    ++seen;
  }
  // The file's opening is not checked above; a missing or empty one is caught here.
  EXPECT_GE(seen, 5);
  std::mt19937_64 rng(21);
  const Bytes m = tsha_test::RandomBytes(rng, (8 << 20) + 13);
  const auto r = Detect(m, true, true);
  EXPECT_EQ(r.First, kNone);
  EXPECT_EQ(r.Digest, tsha_test::OracleSha1(m.data(), m.size()));
}

INSTANTIATE_TEST_SUITE_P(Paths, CollisionPath, ::testing::ValuesIn(AllPaths()),
                         [](const auto& info) {
                           std::string name = info.param.Label;  // letters, digits and _ only
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// ---- The filters -------------------------------------------------------------

// The masks as the detector makes them, a group at a time in stages.
std::vector<std::uint32_t> StagedMasks(const FilterPath& f, const std::uint8_t* data,
                                       std::size_t blocks) {
  std::vector<std::uint32_t> masks;
  tsha::detail::collision::FilterGroup group;
  for (std::size_t i = 0; i < blocks; i += f.Width) {
    const std::size_t n = std::min(f.Width, blocks - i);
    // Stages run in order from 0 and pass their work on through group, whose masks are read only
    // after the last one. A short last group still gets all Width stages: with a width of 8, 11
    // blocks make groups of 8 and 3, each of 8 stages, and the second gives 3 masks.
    for (int s = 0; s < static_cast<int>(f.Width); ++s) f.Stage(data + 64 * i, n, s, &group);
    masks.insert(masks.end(), group.Masks, group.Masks + n);
  }
  return masks;
}

TEST(CollisionFilter, EveryFilterGivesTheConditionsMask) {
  std::mt19937_64 rng(22);
  Bytes blocks;
  std::vector<std::pair<int, bool>> built;  // vector, met
  for (int dv = 0; dv < 32; ++dv)
    for (int broken = -1; broken < 3; ++broken) {
      Bytes b;
      // Some conditions cannot fail alone. Of the 128 combinations tried, the assertion below
      // wants at least 100 built.
      if (!BuildBlock(dv, broken, rng, b)) continue;
      blocks.insert(blocks.end(), b.begin(), b.end());
      built.push_back({dv, broken < 0});
    }
  ASSERT_GE(built.size(), 100u);
  const std::size_t builtBlocks = built.size();
  const Bytes random = tsha_test::RandomBytes(rng, 64 * 3001);
  blocks.insert(blocks.end(), random.begin(), random.end());
  const std::size_t n = blocks.size() / 64;
  std::vector<std::uint32_t> expected(n);
  std::size_t passing = 0;
  for (std::size_t k = 0; k < n; ++k) {
    expected[k] = collision_ref::ConditionsMask(blocks.data() + 64 * k);
    if (k < builtBlocks) {
      const auto [dv, met] = built[k];
      // Only the bit of the vector built for is known; the block may meet other vectors'
      // conditions by chance.
      EXPECT_EQ((expected[k] >> dv) & 1, met ? 1u : 0u) << "built block " << k;
    } else if (expected[k] != 0) {
      ++passing;
    }
  }
  // About 5 in 100 random blocks pass some vector's conditions.
  EXPECT_GT(passing, 60u);
  // At that rate 3001 random blocks give about 150, so the bounds leave room for chance but catch
  // a mask that passes nearly nothing or nearly everything.
  EXPECT_LT(passing, 300u);
  for (const FilterPath* f : tsha::detail::collision::Filters()) {
    if (!f->Available()) {
      std::cout << "[  SKIPPED ] this CPU cannot run the " << f->Name << " filter\n";
      continue;
    }
    // Every count up to a few groups, from an odd address.
    for (const std::size_t count : {std::size_t{1}, std::size_t{3}, std::size_t{9}, n - 1}) {
      // The spare byte in front shifts the blocks off the vector's aligned storage. The blocks are
      // the last ones of the set, so the masks are compared with the tail of expected.
      Bytes odd(1 + 64 * count);
      std::memcpy(odd.data() + 1, blocks.data() + 64 * (n - count), 64 * count);
      std::vector<std::uint32_t> masks(count);
      tsha::detail::collision::FilterMasks(*f, odd.data() + 1, count, masks.data());
      EXPECT_EQ(masks,
                std::vector(expected.end() - static_cast<std::ptrdiff_t>(count), expected.end()))
          << f->Name << ", " << count << " blocks";
    }
    std::vector<std::uint32_t> masks(n);
    tsha::detail::collision::FilterMasks(*f, blocks.data(), n, masks.data());
    EXPECT_EQ(masks, expected) << f->Name;
    EXPECT_EQ(StagedMasks(*f, blocks.data(), n), expected) << f->Name << " in stages";
    // Starting one block later puts the blocks into different groups. Blocks 1 to n - 3 are
    // covered, hence expected without its first entry and its last two.
    EXPECT_EQ(StagedMasks(*f, blocks.data() + 64, n - 3),
              std::vector(expected.begin() + 1, expected.end() - 2))
        << f->Name << " in stages, a short last group";
  }
}

// ---- Around the hit ----------------------------------------------------------

TEST(CollisionDetector, ChangesAroundTheHitBlock) {
  const Bytes pdf = ReadFixture("shattered-1.pdf");
  struct Case {
    const char* What;
    std::size_t Flip;  // byte whose low bit flips, or npos
    std::size_t Length;
    std::uint64_t Expected;
  };
  constexpr std::size_t kKeep = std::string::npos;
  // The block of an offset is the offset divided by 64: 200 is in block 3, 300 in block 4 and 330
  // in block 5. A cut at 256 leaves blocks 0 to 3, one at 320 just keeps block 4 whole, and one at
  // 300 lets padding replace its end.
  const Case cases[] = {
      {"flip in byte 0", 0, pdf.size(), kNone},
      {"flip in block 3, the first attack block", 200, pdf.size(), kNone},
      {"flip in block 4, the hit block", 300, pdf.size(), kNone},
      {"flip after the hit block", 330, pdf.size(), 4},
      {"flip near the end", pdf.size() - 1, pdf.size(), 4},
      {"cut before the hit block", kKeep, 256, kNone},
      {"cut inside the hit block", kKeep, 300, kNone},
      {"cut after the hit block", kKeep, 320, 4},
      {"cut after the hit block, mid-block", kKeep, 333, 4},
  };
  for (const Case& c : cases) {
    Bytes m(pdf.begin(), pdf.begin() + static_cast<std::ptrdiff_t>(c.Length));
    if (c.Flip != kKeep) m[c.Flip] ^= 1;
    EXPECT_EQ(Detect(m, true, false).First, c.Expected) << c.What;
  }
  Bytes longer = pdf;
  longer.insert(longer.end(), 1000, 'x');
  EXPECT_EQ(Detect(longer, false, false).First, 4u) << "suffix appended";
}

TEST(CollisionDetector, FilteringAheadGivesWhatUpdateGives) {
  std::mt19937_64 rng(23);
  Bytes pdf = ReadFixture("shattered-1.pdf");
  pdf.resize(70000);
  for (const Bytes& m : {pdf, tsha_test::RandomBytes(rng, 50000)})
    for (const bool reduced : {false, true}) {
      TCollisionDetector d;
      d.SetReducedRound(reduced);
      std::uint64_t offset = 0;
      std::vector<std::uint32_t> masks;
      while (offset < m.size()) {
        // Pieces are 1 to 9000 bytes, so the loop always advances, and most of them start and end
        // inside a block.
        const std::size_t n = std::min<std::size_t>(m.size() - offset, 1 + rng() % 9000);
        masks.assign(TCollisionDetector::BlocksIn(n, offset), 0xDEADBEEF);
        TCollisionDetector::FilterAhead(m.data() + offset, n, offset, masks.data());
        // The offset must equal the number of bytes the detector has already taken, since it
        // decides which blocks the masks belong to.
        d.Update(m.data() + offset, n, offset, masks.data());
        offset += n;
      }
      const auto expected = collision_ref::Detect(m, true, reduced);
      EXPECT_EQ(Hex(d.Finish()), Hex(expected.Digest));
      EXPECT_EQ(d.FirstDetectedBlock(), expected.First);
    }
  EXPECT_EQ(TCollisionDetector::BlocksIn(63, 0), 0u);
  EXPECT_EQ(TCollisionDetector::BlocksIn(64, 0), 1u);
  EXPECT_EQ(TCollisionDetector::BlocksIn(64, 1), 0u);
  // Only blocks lying wholly inside the piece count, by their place in the message. From offset 1,
  // 127 bytes reach 128 and hold block 1; 64 bytes reach 65 and hold none.
  EXPECT_EQ(TCollisionDetector::BlocksIn(127, 1), 1u);
  // Masks for another offset are refused, and change nothing.
  TCollisionDetector d;
  std::uint32_t mask = 0;
  d.Update("abc", 3);
  // Three bytes are already absorbed, so masks made for offset 0 do not fit. The digest below is
  // that of "abc" alone, which shows the refused call left no trace.
  EXPECT_THROW(d.Update(pdf.data(), 64, 0, &mask), tsha::Exception);
  EXPECT_EQ(Hex(d.Finish()), "A9993E364706816ABA3E25717850C26C9CD0D89D");
}

TEST(CollisionDetector, OptionsAndReuse) {
  TCollisionDetector d;
  EXPECT_TRUE(d.SafeHash());
  EXPECT_FALSE(d.ReducedRound());
  EXPECT_NO_THROW(d.SetHashType(tsha::htSHA1));
  // Written out instead of EXPECT_THROW because the message is checked as well: it must name
  // SHA-0.
  try {
    d.SetHashType(tsha::htSHA);
    ADD_FAILURE() << "SHA-0 accepted";
  } catch (const tsha::Exception& e) {
    EXPECT_NE(std::string(e.what()).find("SHA-0"), std::string::npos) << e.what();
  }
  // Init clears a detection; the next message is hashed afresh.
  const Bytes pdf = ReadFixture("shattered-2.pdf");
  d.Update(pdf.data(), pdf.size());
  // The digest is dropped; what matters is that the verdict can still be read after Finish, until
  // Init clears it.
  d.Finish();
  EXPECT_TRUE(d.Detected());
  EXPECT_EQ(d.FirstDetectedBlock(), 4u);
  d.Init();
  EXPECT_FALSE(d.Detected());
  d.Update("abc", 3);
  EXPECT_EQ(Hex(d.Finish()), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  EXPECT_FALSE(d.Detected());
  // A null pointer with length 0 must be accepted, also after Finish; an exception here would fail
  // the test.
  d.Update(nullptr, 0);
}

}  // namespace
