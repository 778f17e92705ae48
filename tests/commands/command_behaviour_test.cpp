// What tsha does beyond sha1sum: -r/-L, -j, bad input and the progress bar.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "awkward_tree.h"
#include "command_runner.h"
#include "map_ahead.h"
#include "tsha_test/emulator.h"

namespace tsha_test {
namespace {

namespace fs = std::filesystem;

Outcome Tsha(std::vector<std::string> args, const std::string& cwd) {
  args.insert(args.begin(), TshaPath());
  return RunCommand({args, "", cwd});
}

// top/
//   B, a.txt          files
//   a/z, a/y/         a file and an empty directory
//   a/up -> ..        a loop, reached twice with -L
//   link-to-dir -> a, link-to-file -> B, dangling -> nowhere
//   fifo
class TreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.Path("top/a/y"));
    dir_.Write("top/B", "abc");
    dir_.Write("top/a.txt", "abc");
    dir_.Write("top/a/z", "abc");
    fs::create_directory_symlink("..", dir_.Path("top/a/up"));
    fs::create_directory_symlink("a", dir_.Path("top/link-to-dir"));
    fs::create_symlink("B", dir_.Path("top/link-to-file"));
    fs::create_symlink("nowhere", dir_.Path("top/dangling"));
    ASSERT_EQ(::mkfifo(dir_.Path("top/fifo").c_str(), 0644), 0);
  }
  static std::string Sum(const std::string& name) {
    return std::string(kAbcSha1) + "  " + name + "\n";
  }
  TempDir dir_;
};

TEST_F(TreeTest, RecursiveListsLinksWithoutFollowing) {
  for (const char* jobs : {"1", "4"}) {
    const Outcome o = Tsha({"-r", "-j", jobs, "top"}, dir_.Path());
    EXPECT_EQ(o.out, Sum("top/B") + Sum("top/a/z") + Sum("top/a.txt"));
    EXPECT_EQ(o.err,
              "tsha: top/a/up: symbolic link, not followed\n"
              "tsha: top/dangling: symbolic link, not followed\n"
              "tsha: top/fifo: not a regular file, skipped\n"
              "tsha: top/link-to-dir: symbolic link, not followed\n"
              "tsha: top/link-to-file: symbolic link, not followed\n");
    EXPECT_EQ(o.status, 1);  // the FIFO went unhashed
  }
  // No operand: the current directory, its files named without "./".
  const Outcome here = Tsha({"-r"}, dir_.Path("top"));
  EXPECT_EQ(here.out, Sum("B") + Sum("a/z") + Sum("a.txt"));
  EXPECT_EQ(here.err.substr(0, here.err.find('\n') + 1),
            "tsha: a/up: symbolic link, not followed\n");
}

TEST_F(TreeTest, FollowReportsEachLoopOnce) {
  const Outcome o = Tsha({"-rL", "top/"}, dir_.Path());
  EXPECT_EQ(o.out, Sum("top/B") + Sum("top/a/z") + Sum("top/a.txt") + Sum("top/link-to-dir/z") +
                       Sum("top/link-to-file"));
  EXPECT_EQ(o.err,
            "tsha: top/a/up: symbolic link loop, skipped\n"
            "tsha: top/dangling: No such file or directory\n"
            "tsha: top/fifo: not a regular file, skipped\n");
  EXPECT_EQ(o.status, 1);
}

TEST_F(TreeTest, OperandsAreFollowedAndFilesPassThrough) {
  const Outcome o = Tsha({"-r", "top/link-to-dir", "top/B", "-"}, dir_.Path());
  EXPECT_EQ(o.out, Sum("top/link-to-dir/z") + Sum("top/B") +
                       "da39a3ee5e6b4b0d3255bfef95601890afd80709  -\n");
  EXPECT_EQ(o.err, "tsha: top/link-to-dir/up: symbolic link, not followed\n");
  EXPECT_EQ(o.status, 0);
}

TEST_F(TreeTest, UnreadableDirectoryIsReportedAndTheWalkGoesOn) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  fs::remove(dir_.Path("top/fifo"));
  ASSERT_EQ(::chmod(dir_.Path("top/a").c_str(), 0), 0);
  const Outcome o = Tsha({"-r", "top"}, dir_.Path());
  ::chmod(dir_.Path("top/a").c_str(), 0755);
  EXPECT_EQ(o.out, Sum("top/B") + Sum("top/a.txt"));
  EXPECT_NE(o.err.find("tsha: top/a: Permission denied\n"), std::string::npos);
  EXPECT_EQ(o.status, 1);
}

// Many files of assorted sizes with failures among them: every -j prints
// what -j 1 prints, and -j 1 prints what sha1sum prints.
TEST(Parallel, OutputIsTheSequentialOutput) {
  TempDir dir;
  std::mt19937 rng(7);
  std::vector<std::string> args;
  for (int k = 0; k < 300; ++k) {
    std::string name = std::to_string(k);
    name.insert(0, 1, 'f');
    if (k % 37 == 5) {
      args.push_back(name + "-missing");
      continue;
    }
    const std::size_t size = k % 50 == 0 ? 1100000 : rng() % 70000;
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    dir.Write(name, bytes);
    args.push_back(name);
  }
  args.push_back(".");  // a directory, without -r

  std::vector<std::string> oracle = {"sha1sum"};
  oracle.insert(oracle.end(), args.begin(), args.end());
  const Outcome expected = RunCommand({oracle, "", dir.Path()});
  for (const char* jobs : {"1", "2", "16"}) {
    SCOPED_TRACE(jobs);
    std::vector<std::string> ours = {"-j", jobs};
    ours.insert(ours.end(), args.begin(), args.end());
    const Outcome o = Tsha(ours, dir.Path());
    EXPECT_EQ(o.out, expected.out);
    EXPECT_EQ(o.err, AsTsha(expected.err));
    EXPECT_EQ(o.status, 1);

    // Checking the sums back, in parallel too.
    dir.Write("sums", expected.out);
    const Outcome check = Tsha({"-j", jobs, "-c", "--quiet", "sums"}, dir.Path());
    EXPECT_EQ(check.out, "");
    EXPECT_EQ(check.err, "");
    EXPECT_EQ(check.status, 0);
  }
  const Outcome recursive1 = Tsha({"-r", "-j", "1", "."}, dir.Path());
  const Outcome recursive16 = Tsha({"-r", "-j", "16", "."}, dir.Path());
  EXPECT_EQ(recursive16.out, recursive1.out);
  EXPECT_EQ(recursive16.status, 0);
}

TEST(BadInput, FifoArgumentIsReadLikeAPipe) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.Path("fifo").c_str(), 0644), 0);
  std::thread writer([&] { std::ofstream(dir.Path("fifo")) << "abc"; });
  const Outcome o = Tsha({"fifo"}, dir.Path());
  writer.join();
  EXPECT_EQ(o.out, std::string(kAbcSha1) + "  fifo\n");
  EXPECT_EQ(o.status, 0);
}

// /proc files say size 0 and hold more: they are read to the end all the
// same, not stopped where fstat said they end.
TEST(BadInput, FilesLongerThanTheirSizeAreReadToTheEnd) {
  const Outcome theirs = RunCommand({{"sha1sum", "/proc/version"}});
  const Outcome ours = RunCommand({{TshaPath(), "/proc/version"}});
  ASSERT_EQ(theirs.status, 0);
  EXPECT_EQ(ours.out, theirs.out);
  EXPECT_EQ(ours.status, 0);
}

TEST(BadInput, ReadErrorMatchesSha1sum) {
  // Reading /proc/self/mem at offset 0 fails with EIO after a good open.
  for (const auto& args : {std::vector<std::string>{"/proc/self/mem", "/dev/null"},
                           std::vector<std::string>{"-c", "-"}}) {
    const std::string list = std::string(kAbcSha1) + "  /proc/self/mem\n";
    std::vector<std::string> theirs = {"sha1sum"}, ours = {TshaPath()};
    theirs.insert(theirs.end(), args.begin(), args.end());
    ours.insert(ours.end(), args.begin(), args.end());
    ExpectAsSha1sum91(RunCommand({ours, list}), Sha1sum91({theirs, list}, ""));
  }
}

TEST(BadInput, UnreadableFileIsReportedAndTheRunGoesOn) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempDir dir;
  dir.Write("locked", "abc");
  dir.Write("open", "abc");
  ASSERT_EQ(::chmod(dir.Path("locked").c_str(), 0), 0);
  const Outcome o = Tsha({"locked", "open"}, dir.Path());
  EXPECT_EQ(o.out, std::string(kAbcSha1) + "  open\n");
  EXPECT_EQ(o.err, "tsha: locked: Permission denied\n");
  EXPECT_EQ(o.status, 1);
}

// The children of this thread, from /proc.
std::vector<std::string> Children(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/children");
  std::vector<std::string> pids;
  for (std::string pid; in >> pid;) pids.push_back(pid);
  return pids;
}

// The read position of the child's descriptor on path, or -1.
long long ReadPosition(const std::string& pid, const std::string& path) {
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator("/proc/" + pid + "/fd", ec)) {
    if (fs::read_symlink(fd.path(), ec) != path) continue;
    std::ifstream info("/proc/" + pid + "/fdinfo/" + fd.path().filename().string());
    std::string key;
    long long pos = -1;
    info >> key >> pos;
    return pos;
  }
  return -1;
}

// Whether the child maps path.
bool Maps(const std::string& pid, const std::string& path) {
  std::ifstream in("/proc/" + pid + "/maps");
  for (std::string line; std::getline(in, line);)
    if (line.size() > path.size() && line.ends_with(" " + path)) return true;
  return false;
}

// Alone (-j 1) a large file is hashed from mappings of it, so the cut comes
// while it is mapped (SIGBUS on the next page); in a pool (-j 2, two
// operands) it is read. Both must notice the cut, and neither may crash.
class FileCutTest : public ::testing::TestWithParam<const char*> {};

TEST_P(FileCutTest, FileCutWhileBeingReadIsAnError) {
  TempDir dir;
  const std::string path = fs::canonical(dir.Path()).string() + "/shrinking";
  {
    std::ofstream(path).close();
    fs::resize_file(path, std::uintmax_t{4} << 30);  // sparse: reads cost no disk
  }
  const pid_t tid = ::gettid();
  std::atomic<bool> cut{false};
  std::atomic<bool> cutMapped{false};
  std::thread cutter([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      for (const std::string& pid : Children(tid)) {
        const bool mapped = Maps(pid, path);
        if (mapped || ReadPosition(pid, path) > 0) {
          // Past the first window, so that pages already populated go too.
          if (mapped) std::this_thread::sleep_for(std::chrono::milliseconds(100));
          ::truncate(path.c_str(), 4096);
          cutMapped = mapped;
          cut = true;
          return;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const Outcome o = Tsha({"-j", GetParam(), "shrinking", "-"}, dir.Path());
  cutter.join();
  ASSERT_TRUE(cut) << "the file was never seen open";
  EXPECT_EQ(cutMapped.load(), std::string(GetParam()) == "1" && tsha::cmd::MapsLargeFiles());
  EXPECT_EQ(o.out, "da39a3ee5e6b4b0d3255bfef95601890afd80709  -\n");
  EXPECT_EQ(o.err, "tsha: shrinking: file shrank while it was being read\n");
  EXPECT_EQ(o.status, 1);
}

INSTANTIATE_TEST_SUITE_P(Jobs, FileCutTest, ::testing::Values("1", "2"));

TEST(LargeFile, SameDigestReadAheadOrNot) {
  TempDir dir;
  std::string bytes(20 << 20, '\0');
  std::mt19937 rng(11);
  for (char& c : bytes) c = static_cast<char>(rng());
  dir.Write("large", bytes.substr(0, bytes.size() - 77));  // not a whole number of reads
  dir.Write("small", "abc");
  const Outcome expected = RunCommand({{"sha1sum", "large", "small", "large"}, "", dir.Path()});
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    const Outcome o = Tsha({"-j", jobs, "large", "small", "large"}, dir.Path());
    EXPECT_EQ(o.out, expected.out);
    EXPECT_EQ(o.status, 0);
  }
  const Outcome alone = Tsha({"large"}, dir.Path());
  EXPECT_EQ(alone.out, expected.out.substr(0, expected.out.find('\n') + 1));

  // Standard input from the file, from where the shell's descriptor stands
  // (not a page boundary) to the end; named twice, the second finds the end.
  const std::string skip = "dd bs=1001 count=1 of=/dev/null 2>/dev/null; ";
  const Outcome theirs =
      RunCommand({{"sh", "-c", "(" + skip + "sha1sum -; sha1sum -) < large"}, "", dir.Path()});
  const Outcome ours = RunCommand(
      {{"sh", "-c", "(" + skip + "exec " + ShellCommandFor(TshaPath()) + " - -) < large"},
       "",
       dir.Path()});
  EXPECT_EQ(ours.out, theirs.out);
  EXPECT_EQ(ours.status, 0);
}

// A slow FIFO keeps the run going past a second.
struct SlowWriter {
  explicit SlowWriter(const std::string& path)
      : thread([path] {
          std::ofstream out(path, std::ios::binary);
          const std::string chunk(1 << 20, 'x');
          for (int k = 0; k < 48; ++k) {
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            out.flush();
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
          }
        }) {}
  ~SlowWriter() { thread.join(); }
  std::thread thread;
};

std::string DrainUntilClosed(int master) {
  std::string seen;
  char buffer[4096];
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
    seen.append(buffer, static_cast<std::size_t>(n));
  return seen;
}

TEST(ProgressBar, DrawnOnATerminalAndErasedAtTheEnd) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.Path("slow").c_str(), 0644), 0);
  dir.Write("small", "abc");
  for (const bool status : {false, true}) {
    SCOPED_TRACE(status ? "--status" : "plain");
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    std::string seen;
    std::thread reader([&] { seen = DrainUntilClosed(master); });
    Outcome o;
    {
      SlowWriter writer(dir.Path("slow"));
      if (status) {
        dir.Write("list", "0000000000000000000000000000000000000000  slow\n");
        o = RunCommand({{TshaPath(), "-c", "--status", "list"}, "", dir.Path(), {}, slave});
      } else {
        o = RunCommand({{TshaPath(), "small", "slow"}, "", dir.Path(), {}, slave});
      }
    }
    ::close(slave);
    reader.join();
    ::close(master);
    if (status) {
      EXPECT_EQ(seen, "");
      EXPECT_EQ(o.status, 1);
    } else {
      EXPECT_EQ(o.out.substr(0, 40), kAbcSha1);
      EXPECT_NE(seen.find("MiB/s"), std::string::npos) << seen;
      EXPECT_TRUE(seen.ends_with("\r\033[K")) << seen;
      EXPECT_EQ(o.status, 0);
    }
  }
}

}  // namespace
}  // namespace tsha_test
