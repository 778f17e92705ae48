// An entry swapped between the walk's listing and its open: the open must
// neither block nor follow, and what is there now is treated as the walk
// treats it when listed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>

#include "file_hasher.h"
#include "file_walker.h"
#include "hash_in_turn.h"
#include "tsha_test/temp_dir.h"

namespace tsha::cmd {
namespace {

// Holds the race between listing and opening still: the walker lists an entry, the test replaces
// it on disk, and only then does FileHasher open it. The table pairs each replacement with whether
// links are followed, and the outcome is either a digest or a reason. Two further tests take the
// operand's path, where links are followed but a swapped-in FIFO must still be refused. Hashing
// that could block runs on a second thread with a time limit.
TSHADigest Digest(const std::string& text) {
  TSHA sha(nullptr);
  sha.Init();
  sha.HashString(text);
  return sha.Finish();
}

enum class Swap { kFifo, kDirectory, kLinkToZero, kLinkToFile, kNone };

struct RaceCase {
  const char* name;
  Swap swap;
  bool follow;
  bool ok;             // hashed, as the other file
  const char* reason;  // else reported with this
  // Compared only when hashing is refused; in the table it is true just for links that are not
  // followed.
  bool noteOnly;
};

// googletest finds this by argument-dependent lookup, so it must stay in RaceCase's namespace;
// without it a failing case is printed as raw bytes.
void PrintTo(const RaceCase& c, std::ostream* os) {
  *os << c.name;
}

class WalkRace : public ::testing::TestWithParam<RaceCase> {};

TEST_P(WalkRace, TheOpenChecksWhatIsThereNow) {
  const RaceCase& c = GetParam();
  tsha_test::TempDir dir;
  const std::string tree = dir.Path("tree");
  ASSERT_EQ(::mkdir(tree.c_str(), 0700), 0);
  const std::string victim = tree + "/victim";
  dir.Write("tree/victim", "listed as a regular file");
  const std::string other = dir.Write("other", "abc");

  // Next has to return before the swap below, because the entry must carry what was true of the
  // old file.
  FileWalker walker({tree}, true, c.follow);
  WalkEntry entry;
  ASSERT_TRUE(walker.Next(entry));
  ASSERT_EQ(entry.path, victim);
  ASSERT_EQ(entry.kind, WalkEntry::Kind::kFile);

  // mkfifo, mkdir and symlink all fail with EEXIST while the name is taken, so the listed file
  // goes first.
  if (c.swap != Swap::kNone) {
    ASSERT_EQ(std::remove(victim.c_str()), 0);
  }
  switch (c.swap) {
    case Swap::kFifo:
      ASSERT_EQ(::mkfifo(victim.c_str(), 0600), 0);
      break;
    case Swap::kDirectory:
      ASSERT_EQ(::mkdir(victim.c_str(), 0700), 0);
      break;
    case Swap::kLinkToZero:
      // Reading /dev/zero never reaches an end, so a followed link to it is refused only if the
      // type is checked before reading.
      ASSERT_EQ(::symlink("/dev/zero", victim.c_str()), 0);
      break;
    case Swap::kLinkToFile:
      ASSERT_EQ(::symlink(other.c_str(), victim.c_str()), 0);
      break;
    case Swap::kNone:
      break;
  }

  // The way of opening comes from the entry itself: an unlisted one is an operand, and a listed
  // one follows links only if the walk does.
  const OpenAs openAs = !entry.listed ? OpenAs::kOperand
                        : c.follow    ? OpenAs::kListedFollow
                                      : OpenAs::kListed;
  auto hashing = std::async(std::launch::async, [&] {
    FileHasher hasher;
    return hasher.Hash(entry.path, htSHA1, nullptr, openAs);
  });
  if (hashing.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    std::fprintf(stderr, "%s: hashing the swapped entry never ends\n", c.name);
    // Returning from the test would not help: the future made by std::async waits for its thread
    // when destroyed. _Exit runs no destructors, so the process ends.
    std::_Exit(1);  // the thread is stuck in open or read
  }
  const HashOutcome outcome = hashing.get();
  EXPECT_EQ(outcome.ok, c.ok) << outcome.reason;
  if (c.ok) {
    // Only two cases get here: the untouched file, and the followed link, whose digest is that of
    // the other file's "abc".
    EXPECT_EQ(outcome.digest, Digest(c.swap == Swap::kNone ? "listed as a regular file" : "abc"));
  } else {
    EXPECT_EQ(outcome.reason, c.reason);
    EXPECT_EQ(outcome.noteOnly, c.noteOnly);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Swaps, WalkRace,
    ::testing::Values(
        RaceCase{"Unchanged", Swap::kNone, false, true, "", false},
        RaceCase{"Fifo", Swap::kFifo, false, false, kNotRegular, false},
        RaceCase{"FifoFollowed", Swap::kFifo, true, false, kNotRegular, false},
        RaceCase{"Directory", Swap::kDirectory, false, false, kNotRegular, false},
        RaceCase{"LinkToZero", Swap::kLinkToZero, false, false, kLinkNotFollowed, true},
        RaceCase{"LinkToZeroFollowed", Swap::kLinkToZero, true, false, kNotRegular, false},
        RaceCase{"LinkToFile", Swap::kLinkToFile, false, false, kLinkNotFollowed, true},
        RaceCase{"LinkToFileFollowed", Swap::kLinkToFile, true, true, "", false}),
    [](const ::testing::TestParamInfo<RaceCase>& info) { return info.param.name; });

// Operands keep sha1sum's behaviour: a link named on the command line is followed.
TEST(WalkRaceOperand, AnOperandThatIsALinkIsFollowed) {
  tsha_test::TempDir dir;
  const std::string other = dir.Write("other", "abc");
  const std::string link = dir.Path("link");
  ASSERT_EQ(::symlink(other.c_str(), link.c_str()), 0);
  FileWalker walker({link}, true, false);
  WalkEntry entry;
  ASSERT_TRUE(walker.Next(entry));
  // The walk was told not to follow links, yet the link comes back as an operand, which is hashed
  // through to its target.
  EXPECT_FALSE(entry.listed);
  FileHasher hasher;
  const HashOutcome outcome = hasher.Hash(entry.path, htSHA1);
  ASSERT_TRUE(outcome.ok) << outcome.reason;
  EXPECT_EQ(outcome.digest, Digest("abc"));
}

// An operand read beside others was a regular file when looked at; swapped
// for a FIFO since, its open must not wait for a writer.
TEST(WalkRaceOperand, AnOperandSwappedForAFifoIsNotWaitedFor) {
  tsha_test::TempDir dir;
  const std::string path = dir.Write("operand", "abc");
  // ReadsAlone looks at the path anew on each call: false for the regular file here, true at the
  // end once a FIFO has its name.
  ASSERT_FALSE(ReadsAlone(path));
  ASSERT_EQ(std::remove(path.c_str()), 0);
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  auto hashing = std::async(std::launch::async, [&] {
    FileHasher hasher;
    return hasher.Hash(path, htSHA1, nullptr, OpenAs::kRegularOperand);
  });
  if (hashing.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    std::fprintf(stderr, "opening the swapped operand never ends\n");
    std::_Exit(1);
  }
  const HashOutcome outcome = hashing.get();
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.reason, kNotRegular);
  EXPECT_TRUE(ReadsAlone(path));
}

}  // namespace
}  // namespace tsha::cmd
