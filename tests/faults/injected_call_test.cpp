// tsha and tsha-design with one call failing inside them: the Nth malloc,
// write, close or fstat, by the preloaded shim (call_fault_shim.cpp), or
// a full disk. Every
// run ends with the right result, or a message and status 1; never a
// signal, a lost output taken for success, or a hang.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tsha_test/support.h"
#include "tsha_test/temp_dir.h"

namespace {

struct Outcome {
  int status;  // -1: ended by a signal
  std::string out, err;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
    text.replace(at, from.size(), to), at += to.size();
  return text;
}

// The files every case works on, in a folder of their own.
class Fixture {
 public:
  Fixture() {
    for (const auto& [name, text] : kFiles) dir_.Write(name, text);
    std::filesystem::create_directories(dir_.Path("top/sub"));
    dir_.Write("top/x", "in top\n");
    dir_.Write("top/sub/y", "in sub\n");
    std::filesystem::create_directory_symlink("..", dir_.Path("top/sub/up"));
    dir_.Write("list", Line("a") + Line("b") + Line("c"));
    dir_.Write("form.txt", "object SHA1: TSHA\n  Tag = 5\n  HashType = htSHA\nend\n");
  }

  const std::string& Dir() const { return dir_.Path(); }

  // sha1sum's line for a file of the fixture.
  std::string Line(const std::string& name) const {
    const std::string text = ReadAll(dir_.Path(name));
    return Lower(tsha_test::Hex(tsha_test::OracleSha1(text.data(), text.size()))) + "  " + name +
           "\n";
  }

  // Runs Command (sh, in the fixture's folder) with the shim preloaded and
  // Faults (NAME=VALUE words) set for the command alone. In Command, {tsha}
  // and {design} run the programs so, {package} names the package, and
  // {faults} stands for that environment, for a program that runs inside
  // another (script).
  Outcome Run(const std::string& command, const std::string& faults) const {
    const std::string env = "env LD_PRELOAD='" TSHA_FAULT_SHIM "' " + faults + " ";
    std::string shell = Replace(command, "{faults}", env);
    shell = Replace(shell, "{tsha}", env + "'" TSHA_COMMAND_PATH "'");
    shell = Replace(shell, "{design}", env + "'" TSHA_DESIGN_PATH "'");
    shell = Replace(shell, "{package}", "'" TSHA_PACKAGE_PATH "'");
    const std::string out = dir_.Path("out.log"), err = dir_.Path("err.log");
    const std::string full =
        "cd '" + Dir() + "' && { " + shell + "; } >'" + out + "' 2>'" + err + "' </dev/null";
    const int raw = std::system(full.c_str());
    Outcome o{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadAll(out), ReadAll(err)};
    std::remove(out.c_str());
    std::remove(err.c_str());
    return o;
  }

  // Names in the folder.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Dir()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  static inline const std::map<std::string, std::string> kFiles = {
      {"a", "alpha\n"}, {"b", "beta\n"}, {"c", "gamma\n"}, {"d", "delta\n"}};
  tsha_test::TempDir dir_{"tsha-injected"};
};

// One run, and the status, the part of stderr and the stdout it must give.
struct Case {
  const char* what;
  std::string command;
  std::string faults;
  int status;
  std::string errHas;
  std::vector<std::string> outLines;  // files whose digest lines are the output
  std::string outExact;               // or the output itself, when there are none
};

void Check(const Fixture& f, const Case& c) {
  SCOPED_TRACE(c.what);
  const Outcome o = f.Run(c.command, c.faults);
  EXPECT_EQ(o.status, c.status) << o.out << o.err;
  EXPECT_NE(o.err.find(c.errHas), std::string::npos) << o.err;
  std::string expected = c.outExact;
  for (const std::string& name : c.outLines) expected += f.Line(name);
  EXPECT_EQ(o.out, expected);
}

TEST(InjectedCall, TheHashCommandReportsEveryFault) {
  const Fixture f;
  const std::string lanesOff = "TSHA_LANES=off ";
  const Case cases[] = {
      {"a write to standard output that takes nothing",
       "{tsha} a",
       "TSHA_FAULT_CALL=write TSHA_FAULT_FD=1 TSHA_FAULT_AT=1 TSHA_FAULT_ERRNO=0",
       1,
       "tsha: write error\n",
       {},
       ""},
      {"a failed close of the only file",
       "{tsha} b",
       "TSHA_FAULT_CALL=close TSHA_FAULT_PATH=b TSHA_FAULT_AT=1 TSHA_FAULT_ONWARD=1",
       1,
       "tsha: b: Input/output error\n",
       {},
       ""},
      {"a failed close amid files hashed together",
       "{tsha} a b c",
       "TSHA_FAULT_CALL=close TSHA_FAULT_PATH=b TSHA_FAULT_AT=1 TSHA_FAULT_ONWARD=1",
       1,
       "tsha: b: Input/output error\n",
       {"a", "c"},
       ""},
      {"a failed close amid files hashed one by one",
       "{tsha} -j 2 a b c",
       lanesOff + "TSHA_FAULT_CALL=close TSHA_FAULT_PATH=b TSHA_FAULT_AT=1 TSHA_FAULT_ONWARD=1",
       1,
       "tsha: b: Input/output error\n",
       {"a", "c"},
       ""},
      {"a failed close of a listed file",
       "{tsha} -c list",
       "TSHA_FAULT_CALL=close TSHA_FAULT_PATH=b TSHA_FAULT_AT=1 TSHA_FAULT_ONWARD=1",
       1,
       "tsha: b: Input/output error\n",
       {},
       "a: OK\nb: FAILED open or read\nc: OK\n"},
      {"a failed fstat of the directory walked",
       "{tsha} -r -L top",
       "TSHA_FAULT_CALL=fstat TSHA_FAULT_KIND=directory TSHA_FAULT_AT=1",
       1,
       "tsha: top: Input/output error\n",
       {},
       ""},
      {"a failed fstat of a directory below it",
       "{tsha} -r -L top",
       "TSHA_FAULT_CALL=fstat TSHA_FAULT_KIND=directory TSHA_FAULT_AT=2",
       1,
       "tsha: top/sub: Input/output error\n",
       {"top/x"},
       ""},
      {"no buffer for a worker's hasher",
       "{tsha} -j 4 a b c d",
       lanesOff + "TSHA_FAULT_CALL=malloc TSHA_FAULT_MIN_SIZE=524288 TSHA_FAULT_AT=1",
       1,
       "tsha: memory exhausted\n",
       {},
       ""},
  };
  for (const Case& c : cases) Check(f, c);
}

// With stderr on a terminal (script's), the bar's threads run: the first
// allocation off the main thread is theirs, as -j 1 hashes on the main one.
TEST(InjectedCall, TheProgressBarsThreadsSurviveFailedAllocations) {
  const Fixture f;
  const std::string other = "TSHA_FAULT_CALL=malloc TSHA_FAULT_THREADS=other TSHA_FAULT_AT=1";
  auto onTerminal = [](const std::string& command) {
    return "script -qec \"" + command +
           " >out\" /dev/null >/dev/null; status=$?; cat out; exit $status";
  };
  const Case cases[] = {
      {"counting the files to hash",
       onTerminal("{faults} '" TSHA_COMMAND_PATH "' -j 1 a b c"),
       other,
       0,
       "",
       {"a", "b", "c"},
       ""},
      {"counting the files of a walk",
       onTerminal("{faults} '" TSHA_COMMAND_PATH "' -j 1 -r top"),
       other,
       0,
       "",
       {"top/sub/y", "top/x"},
       ""},
      {"counting the files of a list",
       onTerminal("{faults} '" TSHA_COMMAND_PATH "' -j 1 -c list"),
       other,
       0,
       "",
       {},
       "a: OK\nb: OK\nc: OK\n"},
      // Standard input is not counted: the first line drawn, after a
      // second of waiting, is what fails.
      {"drawing the bar",
       onTerminal("(sleep 1.6; printf x) | {faults} '" TSHA_COMMAND_PATH "'"),
       other,
       0,
       "",
       {},
       Lower(tsha_test::Hex(tsha_test::OracleSha1("x", 1))) + "  -\n"},
  };
  for (const Case& c : cases) Check(f, c);
}

TEST(InjectedCall, TheDesignCommandReportsEveryFault) {
  const Fixture f;
  // Standard output goes through stdio, whose writes no shim sees: a full
  // disk stands for every failure there.
  const std::string lost = "tsha-design: error writing standard output\n";
  const Case cases[] = {
      {"show", "{design} show form.txt --package {package} >/dev/full", "", 1, lost, {}, ""},
      {"show --json",
       "{design} show form.txt --json --package {package} >/dev/full",
       "",
       1,
       lost,
       {},
       ""},
      {"package", "{design} package {package} >/dev/full", "", 1, lost, {}, ""},
      {"package --json", "{design} package {package} --json >/dev/full", "", 1, lost, {}, ""},
      {"--help", "{design} --help >/dev/full", "", 1, lost, {}, ""},
      // Every write to a file takes nothing: refused, not tried forever.
      {"an atomic write that takes nothing",
       "timeout 20 {design} convert form.txt out --to binary",
       "TSHA_FAULT_CALL=write TSHA_FAULT_KIND=regular TSHA_FAULT_AT=1 TSHA_FAULT_ONWARD=1 "
       "TSHA_FAULT_ERRNO=0",
       1,
       "tsha-design: out: cannot write: No space left on device\n",
       {},
       ""},
  };
  for (const Case& c : cases) Check(f, c);
  // Nor is the new file left behind.
  for (const std::string& name : f.Entries())
    EXPECT_EQ(name.find(".out."), std::string::npos) << name;
}

// The output with --version's lane line cut: the lanes are chosen by
// timing in each process, so that line may differ from run to run.
std::string WithoutLaneChoice(const std::string& out) {
  const std::size_t at = out.find("\nlanes: ");
  if (at == std::string::npos) return out;
  const std::size_t end = out.find('\n', at + 1);
  return out.substr(0, at) + (end == std::string::npos ? "" : out.substr(end));
}

// Every allocation of a short run made to fail in turn, those before main
// included: the right result, or a message and status 1.
TEST(InjectedCall, EveryFailedAllocationOfAShortRunEndsInAnswerOrMessage) {
  const Fixture f;
  const std::string log = f.Dir() + "/calls";
  const struct {
    std::string command, out;
  } runs[] = {
      {"{tsha} --version", ""},
      {"{tsha} a", f.Line("a")},
      {"{design} show form.txt --package {package}", ""},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.command);
    const Outcome clean = f.Run(run.command, "TSHA_FAULT_CALL=malloc TSHA_FAULT_LOG=" + log);
    ASSERT_EQ(clean.status, 0) << clean.err;
    if (!run.out.empty()) {
      EXPECT_EQ(clean.out, run.out);
    }
    long calls = 0;
    std::istringstream(ReadAll(log)) >> calls;
    ASSERT_GT(calls, 0);
    for (long n = 1; n <= calls; ++n) {
      const Outcome o =
          f.Run(run.command, "TSHA_FAULT_CALL=malloc TSHA_FAULT_AT=" + std::to_string(n));
      SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(calls));
      ASSERT_TRUE(o.status == 0 || o.status == 1) << o.status << " " << o.err;
      if (o.status == 0) {
        EXPECT_EQ(WithoutLaneChoice(o.out), WithoutLaneChoice(clean.out));
      } else {
        EXPECT_FALSE(o.err.empty());
      }
    }
  }
}

}  // namespace
