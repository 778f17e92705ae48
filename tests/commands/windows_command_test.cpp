// tsha.exe run as a child process: arguments in UTF-16, names printed as
// UTF-8, standard input and output as bytes, -r over a tree, and errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tsha_test/child_process_win32.h"
#include "tsha_test/support.h"
#include "tsha_test/temp_dir.h"

namespace {

using tsha_test::TempDir;
using tsha_test::Wide;
using Result = tsha_test::ChildResult;

std::string Digest(const std::string& bytes) {
  return tsha_test::Hex(tsha_test::OracleSha1(bytes.data(), bytes.size()), false);
}

void WriteFile(const std::string& dir, const std::string& name, const std::string& bytes) {
  std::ofstream out(std::filesystem::path(Wide(dir + "/" + name)), std::ios::binary);
  out << bytes;
  ASSERT_TRUE(out.good()) << name;
}

// Runs tsha.exe in dir with args (UTF-8) and input piped to it.
Result RunTsha(const std::string& dir, const std::vector<std::string>& args,
               const std::string& input = {}) {
  return tsha_test::RunChild(TSHA_BINARY, dir, args, input);
}

TEST(WindowsCommand, NameOutsideTheAnsiCodePageRoundTripsThroughCheck) {
  TempDir dir;
  const std::string name = "h\xC3\xA9llo_\xCE\xA9_\xE4\xB8\xAD.txt";  // héllo_Ω_中.txt
  WriteFile(dir.Path(), name, "abc");
  const Result hashed = RunTsha(dir.Path(), {name});
  EXPECT_EQ(hashed.status, 0u) << hashed.err;
  EXPECT_EQ(hashed.out, Digest("abc") + "  " + name + "\n");
  WriteFile(dir.Path(), "list.sha1", hashed.out);

  const Result checked = RunTsha(dir.Path(), {"-c", "list.sha1"});
  EXPECT_EQ(checked.status, 0u) << checked.err;
  EXPECT_EQ(checked.out, name + ": OK\n");

  WriteFile(dir.Path(), name, "abd");
  const Result changed = RunTsha(dir.Path(), {"-c", "list.sha1"});
  EXPECT_EQ(changed.status, 1u);
  EXPECT_EQ(changed.out, name + ": FAILED\n");
}

TEST(WindowsCommand, StandardInputAndOutputAreBytes) {
  TempDir dir;
  const std::string bytes(
      "a\r\nb\x1a"
      "cd",
      7);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"-"}, {"-t", "-"}, {"-b", "-"}}) {
    const Result r = RunTsha(dir.Path(), args, bytes);
    EXPECT_EQ(r.status, 0u) << r.err;
    const std::string marker = args.size() == 2 && args[0] == "-b" ? " *" : "  ";
    EXPECT_EQ(r.out, Digest(bytes) + marker + "-\n") << args.size();
  }
}

TEST(WindowsCommand, RecursiveWalkInNameOrder) {
  TempDir dir;
  std::filesystem::create_directories(std::filesystem::path(Wide(dir.Path("t/sub/deeper"))));
  WriteFile(dir.Path(), "t/b", "2");
  WriteFile(dir.Path(), "t/a", "1");
  WriteFile(dir.Path(), "t/sub/deeper/c", "3");
  WriteFile(dir.Path(), "t/sub/\xCE\xA9", "4");
  const Result r = RunTsha(dir.Path(), {"-r", "t"});
  EXPECT_EQ(r.status, 0u) << r.err;
  EXPECT_EQ(r.out, Digest("1") + "  t/a\n" + Digest("2") + "  t/b\n" + Digest("3") +
                       "  t/sub/deeper/c\n" + Digest("4") + "  t/sub/\xCE\xA9\n");
}

TEST(WindowsCommand, MissingFileIsReportedAndTheOthersHashed) {
  TempDir dir;
  WriteFile(dir.Path(), "here", "x");
  const Result r = RunTsha(dir.Path(), {"missing", "here"});
  EXPECT_EQ(r.status, 1u);
  EXPECT_EQ(r.out, Digest("x") + "  here\n");
  EXPECT_EQ(r.err, "tsha: missing: No such file or directory\n");

  const Result check = RunTsha(dir.Path(), {"-c", "no-such-list"});
  EXPECT_EQ(check.status, 1u);
  EXPECT_EQ(check.err, "tsha: no-such-list: No such file or directory\n");
}

// Diagnostics go by the name the program was run by, without its folder
// and ".exe": a copy named sha1sum.exe says "sha1sum:".
TEST(WindowsCommand, DiagnosticsNameTheProgramAsInvoked) {
  TempDir dir;
  const std::string copy = dir.Path() + "\\sha1sum.exe";
  std::filesystem::copy_file(std::filesystem::path(Wide(TSHA_BINARY)),
                             std::filesystem::path(Wide(copy)));
  const Result missing = tsha_test::RunChild(copy, dir.Path(), {"missing"});
  EXPECT_EQ(missing.status, 1u);
  EXPECT_EQ(missing.err, "sha1sum: missing: No such file or directory\n");
  const Result usage = tsha_test::RunChild(copy, dir.Path(), {"-j", "0"});
  EXPECT_EQ(usage.status, 1u);
  EXPECT_EQ(usage.err,
            "sha1sum: invalid number of jobs: '0' (expected 1 to 4096)\n"
            "Try 'sha1sum --help' for more information.\n");
}

}  // namespace
