// The command on files built by a SHA-1 collision attack: sha1sum's line on
// stdout, the attack on stderr, status 1; in -c never OK. With lanes on and
// off, one job and several.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "command_runner.h"

namespace tsha_test {
namespace {

// Builds one directory from the fixtures and runs tsha on it once for each mix of lane setting,
// job count and table row. Files() fills the directory on first use and returns the same one from
// then on. Expected sums are constants for the fixtures and come from sha1sum for the two
// generated files, and the same expected text has to hold for a row in every mix.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(TSHA_FIXTURES) + "/" + name, std::ios::binary);
  // Takes the bytes as they are, blanks included; a file that cannot be opened gives an empty
  // string rather than an error.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const TempDir& Files() {
  static const TempDir dir("tsha-collision");
  // Initialised once, on the first call and after dir, so the files are written a single time;
  // later calls go straight to the return.
  static const bool made = [] {
    std::filesystem::create_directory(dir.Path("tree"));
    for (const char* name : {"shattered-1.pdf", "sha1_reducedsha_coll.bin"})
      dir.Write(name, Fixture(name));
    dir.Write("tree/shattered-2.pdf", Fixture("shattered-2.pdf"));
    dir.Write("tree/plain", std::string(5000, 'p'));
    // Large enough to be hashed from mappings (or, on Windows, read ahead),
    // with the filter run on the other thread.
    dir.Write("big.pdf", Fixture("shattered-1.pdf") + std::string(9 << 20, 'z'));
    // The first three sums are right and only the last is wrong. With detection on, the two
    // shattered files fail all the same but are counted as attacks, not as mismatches, hence 1 and
    // 2 in the warnings.
    dir.Write("list",
              "38762cf7f55934b34d179ae6a4c80cadccbb7f0a  shattered-1.pdf\n"
              "a56374e1cf4c3746499bc7c0acb39498ad2ee185  sha1_reducedsha_coll.bin\n"
              "SHA1 (tree/shattered-2.pdf) = 38762cf7f55934b34d179ae6a4c80cadccbb7f0a\n"
              "0000000000000000000000000000000000000000  tree/plain\n");
    return true;
  }();
  (void)made;
  return dir;
}

// Both shattered files have this digest, so it serves tree/shattered-2.pdf as well.
constexpr const char* kPdf = "38762cf7f55934b34d179ae6a4c80cadccbb7f0a";
constexpr const char* kBin = "a56374e1cf4c3746499bc7c0acb39498ad2ee185";
const std::string kAttack1 = "tsha: shattered-1.pdf: SHA-1 collision attack detected (block 4)\n";
const std::string kAttack2 =
    "tsha: tree/shattered-2.pdf: SHA-1 collision attack detected (block 4)\n";

struct Case {
  std::vector<std::string> args;
  bool fromStdin;  // shattered-1.pdf fed on standard input
  std::string out, err;
  int status;
};

TEST(CollisionCommand, AttacksAreReportedOnEveryPath) {
  // The plain file's line as the oracle gives it.
  const std::string plainLine = RunCommand({{"sha1sum", "tree/plain"}, "", Files().Path()}).out;
  // An empty line means that sha1sum gave no result, and the row built from it below would then
  // expect the wrong text.
  ASSERT_NE(plainLine, "");
  const std::string bigLine = RunCommand({{"sha1sum", "big.pdf"}, "", Files().Path()}).out;
  const std::vector<Case> cases = {
      {{"shattered-1.pdf", "sha1_reducedsha_coll.bin"},
       false,
       std::string(kPdf) + "  shattered-1.pdf\n" + kBin + "  sha1_reducedsha_coll.bin\n",
       kAttack1,
       1},
      {{"big.pdf"},
       false,
       bigLine,
       "tsha: big.pdf: SHA-1 collision attack detected (block 4)\n",
       1},
      {{"-j", "1", "big.pdf"},
       false,
       bigLine,
       "tsha: big.pdf: SHA-1 collision attack detected (block 4)\n",
       1},
      {{"--no-detect-collisions", "big.pdf"}, false, bigLine, "", 0},
      {{"--no-detect-collisions", "shattered-1.pdf"},
       false,
       std::string(kPdf) + "  shattered-1.pdf\n",
       "",
       0},
      {{"-a", "sha0", "shattered-1.pdf"},
       false,
       "88448d15085187b9bf6960da52c85e9b8533b9fa  shattered-1.pdf\n",
       "",
       0},
      {{"--tag", "shattered-1.pdf"},
       false,
       "SHA1 (shattered-1.pdf) = " + std::string(kPdf) + "\n",
       kAttack1,
       1},
      {{"-r", "tree"}, false, plainLine + kPdf + "  tree/shattered-2.pdf\n", kAttack2, 1},
      {{},
       true,
       std::string(kPdf) + "  -\n",
       "tsha: -: SHA-1 collision attack detected (block 4)\n",
       1},
      {{"-c", "list"},
       false,
       "shattered-1.pdf: FAILED\nsha1_reducedsha_coll.bin: OK\ntree/shattered-2.pdf: "
       "FAILED\ntree/plain: FAILED\n",
       kAttack1 + kAttack2 + "tsha: WARNING: 1 computed checksum did NOT match\n" +
           "tsha: WARNING: 2 listed files carried a SHA-1 collision attack\n",
       1},
      {{"-c", "--status", "list"}, false, "", kAttack1 + kAttack2, 1},
      {{"-c", "--no-detect-collisions", "list"},
       false,
       "shattered-1.pdf: OK\nsha1_reducedsha_coll.bin: OK\ntree/shattered-2.pdf: "
       "OK\ntree/plain: FAILED\n",
       "tsha: WARNING: 1 computed checksum did NOT match\n",
       1},
  };
  // The empty string stands for the default: the test then passes no TSHA_LANES, and env just
  // starts tsha.
  for (const std::string lanes : {"off", ""})
    for (const std::string jobs : {"1", "4"})
      for (const Case& c : cases) {
        std::vector<std::string> argv = {"env"};
        if (!lanes.empty()) argv.push_back("TSHA_LANES=" + lanes);
        // The job count goes in front of the row's own arguments, so the row with -j 1 gives the
        // option twice and expects the same output.
        argv.insert(argv.end(), {TshaPath(), "-j", jobs});
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const Outcome o =
            RunCommand({argv, c.fromStdin ? Fixture("shattered-1.pdf") : "", Files().Path()});
        // Names the mix in each failure message, since the same row runs several times.
        std::string what = "lanes " + (lanes.empty() ? "default" : lanes) + ", -j " + jobs + ":";
        for (const auto& a : c.args) what += " " + a;
        EXPECT_EQ(o.out, c.out) << what;
        EXPECT_EQ(o.err, c.err) << what;
        EXPECT_EQ(o.status, c.status) << what;
      }
}

}  // namespace
}  // namespace tsha_test
