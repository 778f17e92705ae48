// The default mode against sha1sum 9.1, byte for byte, on awkward names.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "awkward_tree.h"
#include "command_runner.h"
#include "tsha/sha.h"
#include "tsha_test/emulator.h"

namespace tsha_test {
namespace {

std::vector<std::string> With(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Both programs, same arguments, same directory, same input.
void ExpectSameAsSha1sum(const std::vector<std::string>& args, const std::string& input = {}) {
  const std::string cwd = Awkward().dir.Path();
  const Outcome theirs = Sha1sum91({With({"sha1sum"}, args), input, cwd}, "awkward tree");
  const Outcome ours = RunCommand({With({TshaPath()}, args), input, cwd});
  ExpectAsSha1sum91(ours, theirs);
}

using HashModeTest = ::testing::TestWithParam<std::vector<std::string>>;

TEST_P(HashModeTest, AwkwardNamesMissingFilesAndDirectories) {
  std::vector<std::string> args = GetParam();
  args.push_back("--");
  args = With(args, Awkward().names);
  args.push_back("no such file");
  args.push_back("subdir");
  args.push_back("plain.txt");  // the run goes on after a failure
  ExpectSameAsSha1sum(args);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, HashModeTest,
    ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"-b"},
                      std::vector<std::string>{"-t"}, std::vector<std::string>{"--tag"},
                      std::vector<std::string>{"-z"}, std::vector<std::string>{"--tag", "-z"},
                      std::vector<std::string>{"-bz"},
                      std::vector<std::string>{"--binary", "--zero"}));

TEST(HashModeStdin, DashAndNoArgumentReadStandardInput) {
  const std::string input(300000, 'x');
  ExpectSameAsSha1sum({}, input);
  ExpectSameAsSha1sum({"-"}, input);
  // The first "-" takes everything, the second finds it empty; in parallel too.
  ExpectSameAsSha1sum({"-", "plain.txt", "-", "--tag"}, input);
  const std::string cwd = Awkward().dir.Path();
  const Outcome sequential =
      Sha1sum91({{"sha1sum", "-", "big", "-", "-"}, input, cwd}, "awkward tree");
  const Outcome parallel = RunCommand({{TshaPath(), "-j", "4", "-", "big", "-", "-"}, input, cwd});
  EXPECT_EQ(parallel.out, sequential.out);
  EXPECT_EQ(parallel.status, 0);
}

TEST(HashModeOptions, ParsingAndUsageErrorsMatchSha1sum) {
  const std::vector<std::vector<std::string>> cases = {
      {"plain.txt", "-b"},  // options after operands
      {"-bt", "plain.txt"},
      {"-t", "--tag", "plain.txt"},
      {"--tag", "-t", "plain.txt"},
      {"--ta", "plain.txt"},
      {"-x"},
      {"--frobnicate"},
      {"--s"},
      {"--tag=yes"},
      {"--check", "--tag"},
      {"-c", "-z"},
      {"-c", "-b"},
      {"-c", "--tag", "-z"},
      {"--quiet"},
      {"--status", "--quiet"},
      {"--strict"},
      {"-w"},
      {"--ignore-missing", "--warn"},
      {"--", "-leading-dash"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    ExpectSameAsSha1sum(args);
  }
}

TEST(HashModeOptions, OwnOptionsAndTheirErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"-a", "md5"},
       "tsha: invalid argument 'md5' for '--algorithm'\nValid arguments are:\n  - 'sha1'\n"
       "  - 'sha0'\nTry 'tsha --help' for more information.\n"},
      {{"-j", "0"},
       "tsha: invalid number of jobs: '0' (expected 1 to 4096)\n"
       "Try 'tsha --help' for more information.\n"},
      {{"--jobs=two"},
       "tsha: invalid number of jobs: 'two' (expected 1 to 4096)\n"
       "Try 'tsha --help' for more information.\n"},
      {{"-j"},
       "tsha: option requires an argument -- 'j'\nTry 'tsha --help' for more information.\n"},
      {{"--algorithm"},
       "tsha: option '--algorithm' requires an argument\nTry 'tsha --help' for more "
       "information.\n"},
      {{"-L", "."},
       "tsha: the --follow option is meaningful only with --recursive\n"
       "Try 'tsha --help' for more information.\n"},
      {{"-c", "-r", "."},
       "tsha: the --recursive option is meaningless when verifying checksums\n"
       "Try 'tsha --help' for more information.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Outcome o = RunCommand({With({TshaPath()}, c.args)});
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.status, 1);
  }
}

// As sha1sum: diagnostics go by the name the program was run by, the
// folders in front of it dropped, so that a link named sha1sum stands in.
TEST(HashModeOptions, DiagnosticsNameTheProgramAsInvoked) {
  const TempDir dir("tsha-invoked");
  std::filesystem::create_directory(dir.Path("bin"));
  std::filesystem::create_symlink(TshaPath(), dir.Path("bin/sha1sum"));
  for (const std::string& program : {dir.Path("bin/sha1sum"), std::string("bin/sha1sum")}) {
    SCOPED_TRACE(program);
    // Under a cross build's emulator the link is the emulator's program.
    const auto run = [&](std::vector<std::string> args) {
      args.insert(args.begin(), program);
      args.insert(args.begin(), EmulatorWords().begin(), EmulatorWords().end());
      return RunCommand({args, {}, dir.Path()});
    };
    const Outcome missing = run({"missing"});
    EXPECT_EQ(missing.err, "sha1sum: missing: No such file or directory\n");
    EXPECT_EQ(missing.status, 1);
    const Outcome usage = run({"-j", "0"});
    EXPECT_EQ(usage.err,
              "sha1sum: invalid number of jobs: '0' (expected 1 to 4096)\n"
              "Try 'sha1sum --help' for more information.\n");
    EXPECT_EQ(usage.status, 1);
  }
}

TEST(HashModeOptions, HelpAndVersion) {
  const Outcome help = RunCommand({{TshaPath(), "plain.txt", "--help", "-x"}});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: tsha [OPTION]... [FILE]...\n"));
  EXPECT_NE(help.out.find("--algorithm"), std::string::npos);
  EXPECT_EQ(help.err, "");

  const Outcome version = RunCommand({{TshaPath(), "--ver"}});
  EXPECT_EQ(version.status, 0);
  // The lane choice is measured in each process, so only its form is known.
  const std::string head = std::string("tsha ") + TSHA_VERSION_TEXT + "\nlanes: ";
  const std::string tail = std::string("\ncompression path: ") + tsha::ActiveBackend() + "\n";
  EXPECT_TRUE(version.out.starts_with(head)) << version.out;
  EXPECT_TRUE(version.out.ends_with(tail)) << version.out;
  EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 3) << version.out;
}

TEST(HashModeVariants, Sha0PlainAndTagged) {
  const std::string cwd = Awkward().dir.Path();
  const Outcome plain = RunCommand({{TshaPath(), "-a", "sha0", "plain.txt"}, "", cwd});
  EXPECT_EQ(plain.out, std::string(kAbcSha0) + "  plain.txt\n");
  const Outcome tagged =
      RunCommand({{TshaPath(), "--algorithm=sha0", "--tag", "back\\slash"}, "", cwd});
  EXPECT_EQ(tagged.out, std::string("\\SHA0 (back\\\\slash) = ") + kAbcSha0 + "\n");
  const Outcome sha1 = RunCommand({{TshaPath(), "-asha0", "-a", "sha1", "plain.txt"}, "", cwd});
  EXPECT_EQ(sha1.out, std::string(kAbcSha1) + "  plain.txt\n");
}

// The library may refuse a forced compression path it does not know; the
// command must then say so in one line and fail, not crash or half-run.
TEST(HashModeOutput, UnknownForcedBackendIsOneLineOrIgnored) {
  const std::string cwd = Awkward().dir.Path();
  const Outcome o =
      RunCommand({{"env", "TSHA_BACKEND=no-such-path", TshaPath(), "plain.txt"}, "", cwd});
  if (o.status == 0) {
    EXPECT_EQ(o.out, std::string(kAbcSha1) + "  plain.txt\n");
    EXPECT_EQ(o.err, "");
  } else {
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(o.err.starts_with("tsha: ")) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  }
}

// Closed and failing standard streams: what is said, in which order, and
// the status. Each runs under a shell that sets up the redirection.
TEST(HashModeOutput, StandardStreamsThatFailAreReportedAsSha1sumReportsThem) {
  const std::string cwd = Awkward().dir.Path();
  Awkward().dir.Write("sums", std::string(kAbcSha1) + "  plain.txt\n");
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"<&-", {}},
      {"<&-", {"-", "plain.txt"}},
      {"<&-", {"-c"}},
      {"<&-", {"-c", "sums"}},
      {">&-", {"plain.txt"}},
      {">&-", {"-c", "--status", "sums"}},
      {"<&- >&-", {"-"}},
      {">/dev/full", {"plain.txt"}},
      {">/dev/full <&-", {"-", "plain.txt"}},
  };
  for (const auto& c : cases) {
    // Named, not bound: clang 14 lets no lambda capture a structured binding.
    const std::string& redirect = c.first;
    const std::vector<std::string>& args = c.second;
    SCOPED_TRACE(redirect + " " + ::testing::PrintToString(args));
    auto argv = [&](const std::string& program) {
      std::vector<std::string> v = {"sh", "-c", "exec \"$0\" \"$@\" " + redirect, program};
      v.insert(v.end(), args.begin(), args.end());
      return v;
    };
    const Outcome theirs = Sha1sum91({argv("sha1sum"), "", cwd}, "awkward tree, sums");
    ExpectAsSha1sum91(RunCommand({argv(TshaPath()), "", cwd}), theirs);
  }
}

// Every printable byte, and some that are not, around an apostrophe and
// alone: names in diagnostics are quoted as sha1sum quotes them.
TEST(HashModeOutput, DiagnosticsQuoteNamesAsSha1sum) {
  std::vector<std::string> names;
  for (int b = 1; b < 256; ++b) {
    if (b == '/') continue;
    const std::string c(1, static_cast<char>(b));
    for (const std::string& name : {c, c + "x", "x" + c, "x" + c + "x", "{" + c, c + "}"})
      names.push_back("missing-" + name);
    names.push_back(c + "x");
    if (b >= 0x20 && b < 0x7f)  // sha1sum misquotes some unprintable ones with an apostrophe
      for (const std::string& name : {c + "it's", "it's" + c, "a'" + c + "b", c + "'", "'" + c})
        names.push_back(name);
  }
  names.insert(names.end(), {"{", "}", "{}", "#", "~", "#x", "~x"});
  std::vector<std::string> theirs = {"sha1sum", "--"};
  theirs.insert(theirs.end(), names.begin(), names.end());
  std::vector<std::string> ours = {TshaPath(), "-j", "1", "--"};
  ours.insert(ours.end(), names.begin(), names.end());
  TempDir empty;
  const Outcome expected = Sha1sum91({theirs, "", empty.Path()}, "empty directory");
  ExpectAsSha1sum91(RunCommand({ours, "", empty.Path()}), expected);
}

// The compression path is checked before --version prints a byte.
TEST(HashModeOutput, UnknownForcedBackendStopsVersionBeforeItPrints) {
  const Outcome o = RunCommand({{"env", "TSHA_BACKEND=bogus", TshaPath(), "--version"}});
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(o.err.starts_with("tsha: TSHA_BACKEND=bogus")) << o.err;
}

}  // namespace
}  // namespace tsha_test
