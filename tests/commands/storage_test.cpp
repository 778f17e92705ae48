// The default number of jobs follows the disk and the page cache.
#include "storage.h"

#include <gtest/gtest.h>

#include <set>

#include "command_runner.h"

namespace tsha::cmd {
namespace {

// Exercises the real page-cache probes on a temporary file, then DefaultJobs on fake probes, so
// the table needs neither a rotating disk nor a cold cache. Each case names the paths that count
// as rotational or uncached; the answer is the fake core count, 8, or a single job.
TEST(Storage, AFileJustWrittenIsCachedADirectoryIsNot) {
  tsha_test::TempDir dir;
  const std::string file = dir.Write("file", std::string(1 << 20, 'x'));
  EXPECT_TRUE(FirstPageCached(file));
  EXPECT_TRUE(AllCached({file, file}));
  EXPECT_FALSE(AllCached({}));
  EXPECT_FALSE(AllCached({file, dir.Path()}));
}

// Names(17) runs from f0 to f16, so the path that ends a list has a number one below its length.
std::vector<std::string> Names(int n) {
  std::vector<std::string> names;
  for (int k = 0; k < n; ++k) names.push_back(std::to_string(k).insert(0, 1, 'f'));
  return names;
}

TEST(DefaultJobs, OneJobOnlyWhenADiskThatSeeksWouldBeRead) {
  struct Case {
    const char* what;
    std::vector<std::string> paths;
    bool pathsAreTheFiles;
    std::set<std::string> rotational, uncached;
    unsigned expected;
  };
  const std::vector<std::string> one = {"f0"};
  // With 32 names, a cold f30 brings the count down to 1 while a cold f31 goes unnoticed and
  // leaves it at 8.
  const std::vector<Case> cases = {
      {"no disk that seeks", one, true, {}, {"f0"}, 8},
      {"a cold file on one", one, true, {"f0"}, {"f0"}, 1},
      {"a cached file on one", one, true, {"f0"}, {}, 8},
      {"lists say nothing of their files", one, false, {"f0"}, {}, 1},
      {"no operand: the current directory", {}, true, {"."}, {}, 1},
      {"no operand on a disk that does not seek", {}, true, {}, {}, 8},
      {"the 16th path is probed", Names(16), true, {"f15"}, {"f15"}, 1},
      {"the 17th is not", Names(17), true, {"f16"}, {"f16"}, 8},
      {"a sampled cold file", Names(32), true, {"f0"}, {"f30"}, 1},
      {"a cold file between the samples", Names(32), true, {"f0"}, {"f31"}, 8},
  };
  for (const Case& c : cases) {
    StorageProbes probes;
    probes.rotational = [&](const std::string& p) { return c.rotational.count(p) != 0; };
    probes.cached = [&](const std::string& p) { return c.uncached.count(p) == 0; };
    probes.cores = 8;
    EXPECT_EQ(DefaultJobs(c.paths, c.pathsAreTheFiles, probes), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace tsha::cmd
