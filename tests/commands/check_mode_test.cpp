// -c against sha1sum 9.1: a table of checksum files and flags, each run by
// both programs in the awkward tree and compared on stdout, stderr and exit
// status. (coreutils 9.2 and later escape names in status lines differently.)
#include <gtest/gtest.h>

#include "awkward_tree.h"
#include "command_runner.h"

namespace tsha_test {
namespace {

// Runs tsha in check mode inside the awkward tree and judges stdout, stderr and exit status
// together. A table row becomes a list, in a file or on standard input, plus one argument vector,
// which goes to tsha and, without tsha's own option, to sha1sum; the two outcomes are then
// compared. The last two tests do without sha1sum: one writes out the expected text for a list of
// mixed variants, the other has tsha check sums it has just printed. The tests use fixed file
// names in the tree, so each list is written before the run that reads it.
const std::string kGood = kAbcSha1;
// Forty valid digits, so a line with this sum parses and goes wrong only when the digests are
// compared.
const std::string kBad = "0000000000000000000000000000000000000000";

struct CheckCase {
  const char* label;
  std::string list;  // written to "list"; "list" is appended to args
  std::vector<std::string> args;
  std::string list2 = {};  // written to "list2"
};

// Writes the untagged form with a blank as the marker, and puts the name in as it is: a row with
// an escaped name has to add the leading backslash itself.
std::string Line(const std::string& digest, const std::string& name) {
  return digest + "  " + name + "\n";
}

const std::vector<CheckCase>& Cases() {
  // Built on the first call, which may come while the suite is being registered; kGood and kBad
  // are defined above in the same file and so are ready by then.
  static const std::vector<CheckCase> cases = {
      {"all good", Line(kGood, "plain.txt") + Line(kGood, "with space"), {}},
      {"binary marker and one space", kGood + " *plain.txt\n" + kGood + " plain.txt\n", {}},
      {"uppercase digits", "A9993E364706816ABA3E25717850C26C9CD0D89D  plain.txt\n", {}},
      {"leading blanks", "  \t" + Line(kGood, "plain.txt"), {}},
      {"tab separator", kGood + "\t*plain.txt\n" + kGood + "\t\tplain.txt\n", {}},
      {"escaped names",
       "\\" + kGood + "  back\\\\slash\n\\" + kGood + "  new\\nline\n\\" + kGood +
           "  cr\\rname\n\\" + kGood + "  both\\\\and\\nnew\n",
       {}},
      {"unescaped backslash is literal", Line(kGood, "back\\\\slash"), {}},
      {"bad escape", "\\" + kGood + "  back\\tslash\n" + Line(kGood, "plain.txt"), {}},
      {"raw carriage return and tab in names",
       Line(kGood, "cr\rname") + Line(kGood, "tab\tname"),
       {}},
      {"tagged",
       "SHA1 (plain.txt) = " + kGood + "\n\\SHA1 (new\\nline) = " + kGood +
           "\nSHA1(with space)= " + kGood + "\nSHA1 (it's)  =  " + kGood + "\n",
       {}},
      {"tagged, malformed",
       "SHA1  (plain.txt) = " + kGood + "\nsha1 (plain.txt) = " + kGood +
           "\nSHA1 (plain.txt) = " + kGood + " \nMD5 (plain.txt) = " + kGood + "\n",
       {}},
      {"tagged name runs to the last parenthesis", "SHA1 (plain.txt) = x) = " + kGood + "\n", {}},
      {"CRLF line ends",
       Line(kGood, "plain.txt\r") + "\r\nSHA1 (with space) = " + kGood + "\r\n",
       {}},
      {"two carriage returns", Line(kGood, "plain.txt\r\r"), {}},
      {"comments and empty lines", "# made by hand\n\n" + Line(kGood, "plain.txt"), {}},
      {"blank line and indented comment count", "   \n  # no\n" + Line(kGood, "plain.txt"), {}},
      {"no newline at the end", kGood + "  plain.txt", {}},
      {"NUL ends the line", kGood + "  plain.txt" + std::string(1, '\0') + "junk\n", {}},
      {"mismatches, plural", Line(kBad, "plain.txt") + Line(kBad, "with space"), {}},
      {"mismatch, singular", Line(kBad, "plain.txt") + Line(kGood, "with space"), {}},
      {"status line of a name with a newline", Line(kBad, "both\\\\and\\nnew").insert(0, "\\"), {}},
      {"missing files",
       Line(kGood, "gone") + Line(kGood, "gone too") + Line(kGood, "plain.txt"),
       {}},
      {"directory and empty name", Line(kGood, "subdir") + "SHA1 () = " + kGood + "\n", {}},
      {"everything wrong at once",
       Line(kBad, "plain.txt") + Line(kGood, "gone") + "junk\n" + Line(kBad, "with space") +
           Line(kGood, "plain.txt") + "more junk\n",
       {}},
      {"quiet",
       Line(kBad, "plain.txt") + Line(kGood, "with space") + Line(kGood, "gone") + "x\n",
       {"--quiet"}},
      {"status", Line(kBad, "plain.txt") + Line(kGood, "gone") + "x\n", {"--status"}},
      {"status, all good", Line(kGood, "plain.txt"), {"--status"}},
      {"warn", "x\n" + Line(kGood, "plain.txt") + "y\n", {"-w"}},
      {"warn then status", "x\n" + Line(kGood, "plain.txt"), {"-w", "--status"}},
      {"status then warn", "x\n" + Line(kGood, "plain.txt"), {"--status", "--warn"}},
      {"strict", "x\n" + Line(kGood, "plain.txt"), {"--strict"}},
      {"strict and status", "x\n" + Line(kGood, "plain.txt"), {"--strict", "--status"}},
      {"ignore missing", Line(kGood, "gone") + Line(kGood, "plain.txt"), {"--ignore-missing"}},
      {"ignore missing, nothing left", Line(kGood, "gone"), {"--ignore-missing"}},
      {"ignore missing, nothing left, status",
       Line(kGood, "gone"),
       {"--ignore-missing", "--status"}},
      {"ignore missing keeps other errors", Line(kGood, "subdir"), {"--ignore-missing"}},
      {"no properly formatted lines", "junk\n" + kGood + "\n" + kGood + " \n", {}},
      {"no properly formatted lines, status", "junk\n", {"--status"}},
      {"only blank lines", "\n\n", {}},
      {"short and long digests", kGood.substr(1) + "  plain.txt\n" + kGood + "0  plain.txt\n", {}},
      {"marker decides the name",
       kGood + "  *plain.txt\n" + kGood + " **plain.txt\n" + kGood + "  \n" + kGood + " *\n",
       {}},
      {"several lists", Line(kBad, "plain.txt"), {"list", "no such list", "subdir"}},
      // The first untagged line decides whether a mode marker follows the digits.
      {"without marker first",
       kGood + " plain.txt\n" + kGood + "  plain.txt\n" + kGood + " *plain.txt\n",
       {}},
      {"with marker first", Line(kGood, "plain.txt") + kGood + " plain.txt\n", {}},
      {"tagged lines decide nothing",
       "SHA1 (plain.txt) = " + kGood + "\n" + kGood + " plain.txt\n" + kGood + " \n",
       {}},
      {"malformed lines decide nothing",
       "x\n" + kGood + "0 plain.txt\n" + kGood + " plain.txt\n",
       {}},
      {"the decision holds for later lists",
       Line(kGood, "plain.txt"),
       {"list", "list2"},
       kGood + " plain.txt\n"},
      {"list from stdin", Line(kGood, "plain.txt"), {"-"}},
      {"parallel run prints the same",
       Line(kBad, "plain.txt") + Line(kGood, "gone") + "x\n" + Line(kGood, "big") +
           Line(kGood, "with space"),
       {"-j", "3"}},
  };
  return cases;
}

// The parameter is a row's index in Cases(), so the test's name ends in that number and changes
// when rows are inserted before it.
class CheckModeTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(CheckModeTest, SameAsSha1sum) {
  const CheckCase& c = Cases()[GetParam()];
  SCOPED_TRACE(c.label);
  const AwkwardTree& tree = Awkward();
  tree.dir.Write("list", c.list);
  tree.dir.Write("list2", c.list2);
  std::vector<std::string> args = {"-c"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  // A final "-" sends the list through standard input, and a leading "list" means that the row
  // names its lists itself; in both cases no operand is added below.
  const bool fromStdin = !c.args.empty() && c.args.back() == "-";
  const bool ownLists = !c.args.empty() && c.args.front() == "list";
  if (!fromStdin && !ownLists) args.push_back("list");
  std::vector<std::string> oracleArgs = {"sha1sum"};
  // The filter goes by value, not by position: "-j", "3" disappears, but another job count would
  // stay behind and reach sha1sum as a file name.
  for (const std::string& a : args)
    if (a != "-j" && a != "3") oracleArgs.push_back(a);  // tsha's own option
  std::vector<std::string> ourArgs = {TshaPath()};
  ourArgs.insert(ourArgs.end(), args.begin(), args.end());
  const std::string input = fromStdin ? c.list : "";

  // Many rows run the same command, -c list, so only the contents of the lists tell those cases
  // apart.
  const Outcome theirs = Sha1sum91({oracleArgs, input, tree.dir.Path()},
                                   "awkward tree, list: " + c.list + ", list2: " + c.list2);
  ExpectAsSha1sum91(RunCommand({ourArgs, input, tree.dir.Path()}), theirs);
}

// Range leaves out its end, which makes the last index size() - 1. The type is spelled out because
// 0 is an int and size() is not, and no single type could be deduced from the two.
INSTANTIATE_TEST_SUITE_P(Table, CheckModeTest, ::testing::Range<std::size_t>(0, Cases().size()));

// What sha1sum cannot say: lists that mix both variants.
TEST(CheckModeVariants, TaggedLinesChooseTheVariantUntaggedOnesFollowA) {
  const AwkwardTree& tree = Awkward();
  tree.dir.Write("mixed", "SHA1 (plain.txt) = " + kGood + "\nSHA0 (with space) = " + kAbcSha0 +
                              "\n" + Line(kAbcSha0, "it's") + "junk\n");
  struct Case {
    std::vector<std::string> args;
    std::string out, err;
    int status;
  };
  // Only the untagged line changes its result between the rows: with -a sha0 its sum fits, without
  // it the line is taken as SHA-1 and fails. The junk line is in both, and the status 0 of the
  // first row shows that it does not fail the run by itself when --strict is not given.
  const std::vector<Case> cases = {
      {{"-a", "sha0", "-w"},
       "plain.txt: OK\nwith space: OK\nit's: OK\n",
       "tsha: mixed: 4: improperly formatted SHA0 checksum line\n"
       "tsha: WARNING: 1 line is improperly formatted\n",
       0},
      {{},
       "plain.txt: OK\nwith space: OK\nit's: FAILED\n",
       "tsha: WARNING: 1 line is improperly formatted\n"
       "tsha: WARNING: 1 computed checksum did NOT match\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<std::string> argv = {TshaPath(), "-c", "mixed"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const Outcome o = RunCommand({argv, "", tree.dir.Path()});
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.status, c.status);
  }
}

TEST(CheckModeVariants, OwnOutputChecksBack) {
  const AwkwardTree& tree = Awkward();
  for (const char* variant : {"sha1", "sha0"}) {
    for (const char* style : {"--tag", "-b"}) {
      SCOPED_TRACE(std::string(variant) + " " + style);
      // The -- ends the options, so a name that begins with a dash is still taken as a file.
      std::vector<std::string> argv = {TshaPath(), "-a", variant, style, "--"};
      argv.insert(argv.end(), tree.names.begin(), tree.names.end());
      const Outcome sums = RunCommand({argv, "", tree.dir.Path()});
      ASSERT_EQ(sums.status, 0) << sums.err;
      tree.dir.Write("own.sum", sums.out);
      // Untagged lines do not say which variant made them, so -a has to be repeated here. With
      // --quiet the OK lines are dropped, so a full match prints nothing at all.
      const Outcome check = RunCommand(
          {{TshaPath(), "-a", variant, "-c", "--quiet", "own.sum"}, "", tree.dir.Path()});
      EXPECT_EQ(check.out, "");
      EXPECT_EQ(check.err, "");
      EXPECT_EQ(check.status, 0);
    }
  }
}

}  // namespace
}  // namespace tsha_test
