// The command with lanes on gives the very bytes, diagnostics and status of
// the same run with lanes off, over many files, at any -j.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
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

const std::string kStdin(70000, 'i');

// env and its settings, to run tsha with lanes ("avx2 TSHA_BACKEND=portable").
std::vector<std::string> LanesEnv(const std::string& lanes) {
  if (lanes.find(' ') == std::string::npos) return {"env", "TSHA_LANES=" + lanes};
  return {"env", "TSHA_LANES=" + lanes.substr(0, lanes.find(' ')),
          lanes.substr(lanes.find(' ') + 1)};
}

Outcome RunWithLanes(const std::string& lanes, const std::vector<std::string>& args,
                     const std::string& input = kStdin) {
  std::vector<std::string> argv = LanesEnv(lanes);
  argv.push_back(TshaPath());
  argv.insert(argv.end(), args.begin(), args.end());
  return RunCommand({argv, input, Files().Path()});
}

std::vector<std::string> ManyFiles() {
  std::vector<std::string> many;
  for (int i = 0; i < 45; ++i)
    many.push_back((i % 3 == 0 ? "tree/" : i % 3 == 1 ? "tree/sub/" : "") + std::to_string(i));
  return many;
}

// The lane paths this CPU runs, as TSHA_LANES (and TSHA_BACKEND) settings.
std::vector<std::string> RunnableLanes() {
  std::vector<std::string> runnable;
  for (const std::string lanes :
       {"avx2", "sse", "shani4", "shani2", "avx2+shani2", "shae2", "avx2 TSHA_BACKEND=portable"}) {
    const Outcome probe = RunWithLanes(lanes, {"/dev/null"});
    if (probe.status == 0)
      runnable.push_back(lanes);
    else
      std::printf("lanes %s not run here: %s", lanes.c_str(), probe.err.c_str());
  }
  return runnable;
}

TEST(LanesCommand, OutputIsTheSameWithLanesOnAndOff) {
  std::vector<std::string> many = ManyFiles();
  many.insert(many.begin() + 7, "-");
  many.insert(many.begin() + 20, "no such file");
  many.insert(many.begin() + 30, "tree");  // a directory: an error without -r
  const std::vector<std::vector<std::string>> runs = {
      many, {"-r", "tree", "2", "5"}, {"-a", "sha0", "--tag", "-r", "."}};
  const std::vector<std::string> runnable = RunnableLanes();
  if (runnable.empty()) GTEST_SKIP() << "no lane path runs on this CPU";
  for (const std::string& lanes : runnable) {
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

// A list with a line of every kind: matching and mismatched digests of both
// types (so a run feeds both lane hashers), a missing file, a directory,
// standard input, and improperly formatted lines.
std::string CheckList() {
  const std::vector<std::string> many = ManyFiles();
  const std::vector<std::string> half(many.begin(), many.begin() + 20);
  const std::vector<std::string> rest(many.begin() + 20, many.end());
  auto lines = [](Outcome o) {
    std::vector<std::string> v;
    for (std::size_t at = 0, end; (end = o.out.find('\n', at)) != std::string::npos; at = end + 1)
      v.push_back(o.out.substr(at, end + 1 - at));
    return v;
  };
  std::vector<std::string> sha1 = lines(RunWithLanes("off", half));
  std::vector<std::string> sha0 = lines(RunWithLanes("off", [&] {
    std::vector<std::string> a = {"--tag", "-a", "sha0"};
    a.insert(a.end(), rest.begin(), rest.end());
    return a;
  }()));
  sha1[3][5] = sha1[3][5] == '0' ? '1' : '0';  // mismatches
  sha0[4][sha0[4].size() - 3] = sha0[4][sha0[4].size() - 3] == '0' ? '1' : '0';
  std::string list;
  for (std::size_t i = 0; i < std::max(sha1.size(), sha0.size()); ++i) {
    if (i < sha1.size()) list += sha1[i];
    if (i < sha0.size()) list += sha0[i];
    if (i == 5) list += lines(RunWithLanes("off", {"-"}))[0];
    if (i == 8) list += std::string(40, 'a') + "  no such file\n";
    if (i == 11) list += std::string(40, 'b') + "  tree\n";
    if (i == 14) list += "not a checksum line\n";
  }
  return list;
}

TEST(LanesCommand, CheckModeIsTheSameWithLanesOnAndOff) {
  const std::string list = CheckList();
  Files().Write("list", list);
  const std::vector<std::vector<std::string>> runs = {{"-c", "list"},
                                                      {"-c", "--ignore-missing", "list"},
                                                      {"-c", "--quiet", "list"},
                                                      {"-c", "--status", "list"},
                                                      {"-c", "--strict", "--warn", "list"},
                                                      {"-c", "-"}};
  const std::vector<std::string> runnable = RunnableLanes();
  if (runnable.empty()) GTEST_SKIP() << "no lane path runs on this CPU";
  for (const std::string& lanes : runnable) {
    for (const auto& args : runs) {
      for (const std::string jobs : {"1", ""}) {
        std::vector<std::string> a = args;
        if (!jobs.empty()) a.insert(a.begin(), {"-j", jobs});
        const std::string input = a.back() == "-" ? list : kStdin;
        const Outcome off = RunWithLanes("off", a, input);
        const Outcome on = RunWithLanes(lanes, a, input);
        std::string what = "lanes " + lanes + ", -j " + (jobs.empty() ? "default" : jobs);
        for (const std::string& arg : args) what += " " + arg;
        EXPECT_EQ(off.status, 1) << what;
        const bool silent = std::find(a.begin(), a.end(), "--status") != a.end();
        EXPECT_EQ(off.out.find(": FAILED\n") == std::string::npos, silent) << what;
        EXPECT_EQ(on.out, off.out) << what;
        EXPECT_EQ(on.err, off.err) << what;
        EXPECT_EQ(on.status, off.status) << what;
      }
    }
  }
}

// Inputs that are no regular file: a pipe named twice (by /dev/stdin,
// /dev/fd/0 and -), FIFOs that one writer fills one after the other, and
// character devices. Each is read alone, start to end, in its turn, as
// sha1sum reads them, with lanes on or off and at any -j; a FIFO opened
// ahead of its turn waits for a writer who waits on the one before.
TEST(LanesCommand, InputsThatAreNoRegularFileAreReadAloneInTheirTurn) {
  const TempDir dir("tsha-turns");
  ASSERT_EQ(::mkfifo(dir.Path("a").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(dir.Path("b").c_str(), 0600), 0);
  std::mt19937 rng(27);
  std::string data(1000000, '\0');
  for (char& c : data) c = static_cast<char>(rng());
  for (int i = 0; i < 8; ++i) dir.Write(std::to_string(i), std::string(1000 * i, 'r'));
  const std::string seven = "0 1 2 3 4 5 6";
  const Outcome listed =
      RunCommand({{"sh", "-c", "sha1sum " + seven + " /dev/stdin /dev/stdin"}, data, dir.Path()});
  dir.Write("pipe.sha1", listed.out);
  const Outcome fifos = RunCommand(
      {{"sh", "-c", "(head -c 1000000 /dev/zero > a; echo hi > b) & sha1sum a b " + seven},
       "",
       dir.Path()});
  dir.Write("fifo.sha1", fifos.out);
  ASSERT_EQ(listed.status, 0) << listed.err;
  ASSERT_EQ(fifos.status, 0) << fifos.err;

  struct Case {
    std::string args;
    std::string writer;  // run beside the command, in the background
  };
  const std::string fill = "head -c 1000000 /dev/zero > a; echo hi > b";
  const Case cases[] = {
      {"/dev/stdin /dev/stdin", ""},
      {"0 /dev/fd/0 1 2 - 3 /dev/stdin 4", ""},
      {"a b", fill},
      {"a 0 1 2 3 b 4 5", fill},
      {"/dev/null 0 /dev/stdin 1 /dev/null 2 3 /dev/stdin", ""},
      {"-c pipe.sha1", ""},
      {"-c fifo.sha1", fill},
  };
  std::vector<std::string> lanes = RunnableLanes();
  lanes.insert(lanes.begin(), "off");
  for (const Case& c : cases) {
    // The writer gives up in time, so that a run that never opens b leaves
    // nothing behind.
    const std::string writer = c.writer.empty() ? "" : "timeout 20 sh -c '" + c.writer + "' & ";
    const Outcome theirs =
        RunCommand({{"sh", "-c", writer + "exec sha1sum " + c.args}, data, dir.Path()});
    EXPECT_EQ(theirs.status, 0) << c.args << ": " << theirs.err;
    for (const std::string& lane : lanes) {
      for (const std::string jobs : {"1", "4"}) {
        const std::string what = c.args + ", lanes " + lane + ", -j " + jobs;
        std::vector<std::string> argv = {"sh", "-c", writer + "exec timeout 20 \"$@\" " + c.args,
                                         "sh"};
        for (const std::string& word : LanesEnv(lane)) argv.push_back(word);
        argv.insert(argv.end(), {TshaPath(), "-j", jobs});
        const Outcome ours = RunCommand({argv, data, dir.Path()});
        EXPECT_EQ(ours.out, theirs.out) << what;
        EXPECT_EQ(ours.err, AsTsha(theirs.err)) << what;
        EXPECT_EQ(ours.status, theirs.status) << what;
      }
    }
  }
}

}  // namespace
}  // namespace tsha_test
