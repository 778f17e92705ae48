// The command with lanes on gives the very bytes, diagnostics and status of
// the same run with lanes off, over many files, at any -j.
#include <gtest/gtest.h>

#include <random>

#include "command_runner.h"

namespace tsha_test {
namespace {

// Files around the block edges and the lanes' 64 KiB reads, and a tree for -r.
const TempDir& Files() {
  static const TempDir dir("tsha-lanes");
  static const bool made = [] {
    std::mt19937 rng(21);
    const std::size_t sizes[] = {0,   1,    55,    56,    63,    64,     65,    119,
                                 120, 1000, 65535, 65536, 65537, 200000, 300001};
    std::filesystem::create_directory(dir.Path("tree"));
    std::filesystem::create_directory(dir.Path("tree/sub"));
    for (int i = 0; i < 45; ++i) {
      std::string bytes(sizes[i % std::size(sizes)] + i, '\0');
      for (char& c : bytes) c = static_cast<char>(rng());
      dir.Write((i % 3 == 0 ? "tree/" : i % 3 == 1 ? "tree/sub/" : "") + std::to_string(i), bytes);
    }
    return true;
  }();
  (void)made;
  return dir;
}

Outcome RunWithLanes(const std::string& lanes, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"env", "TSHA_LANES=" + lanes};
  if (lanes.find(' ') != std::string::npos) {  // "avx2 TSHA_BACKEND=portable"
    argv = {"env", "TSHA_LANES=" + lanes.substr(0, lanes.find(' ')),
            lanes.substr(lanes.find(' ') + 1)};
  }
  argv.push_back(TshaPath());
  argv.insert(argv.end(), args.begin(), args.end());
  return RunCommand({argv, std::string(70000, 'i'), Files().Path()});
}

TEST(LanesCommand, OutputIsTheSameWithLanesOnAndOff) {
  std::vector<std::string> many;
  for (int i = 0; i < 45; ++i)
    many.push_back((i % 3 == 0 ? "tree/" : i % 3 == 1 ? "tree/sub/" : "") + std::to_string(i));
  many.insert(many.begin() + 7, "-");
  many.insert(many.begin() + 20, "no such file");
  many.insert(many.begin() + 30, "tree");  // a directory: an error without -r
  const std::vector<std::vector<std::string>> runs = {
      many, {"-r", "tree", "2", "5"}, {"-a", "sha0", "--tag", "-r", "."}};
  for (const std::string lanes : {"avx2", "sse", "avx2 TSHA_BACKEND=portable"}) {
    const Outcome probe = RunWithLanes(lanes, {"/dev/null"});
    if (probe.status != 0) {
      std::printf("lanes %s not run here: %s", lanes.c_str(), probe.err.c_str());
      continue;
    }
    for (const auto& args : runs) {
      for (const std::string jobs : {"1", "3", ""}) {
        std::vector<std::string> a = args;
        if (!jobs.empty()) a.insert(a.begin(), {"-j", jobs});
        const Outcome off = RunWithLanes("off", a);
        const Outcome on = RunWithLanes(lanes, a);
        const std::string what = "lanes " + lanes + ", -j " + (jobs.empty() ? "default" : jobs);
        EXPECT_GT(off.out.size(), 1000u) << what;
        EXPECT_EQ(on.out, off.out) << what;
        EXPECT_EQ(on.err, off.err) << what;
        EXPECT_EQ(on.status, off.status) << what;
      }
    }
  }
}

}  // namespace
}  // namespace tsha_test
