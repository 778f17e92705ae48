// The progress bar on a real terminal: a pseudo-terminal the test makes,
// with tsha as the foreground job reading a pipe the test feeds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "command_runner.h"
#include "progress_bar.h"
#include "pty_session.h"
#include "tsha_test/emulator.h"
#include "tsha_test/temp_dir.h"

namespace tsha_test {
namespace {

constexpr std::string_view kErase = "\r\033[K";

// ThreadSanitizer holds asynchronous signals back until the thread they hit
// leaves a blocking call, which a read of an idle pipe never does.
#if defined(__SANITIZE_THREAD__)
#define TSHA_SIGNALS_DELAYED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TSHA_SIGNALS_DELAYED 1
#endif
#endif
#ifdef TSHA_SIGNALS_DELAYED
constexpr bool kSignalsDelayed = true;
#else
constexpr bool kSignalsDelayed = false;
#endif

// tsha reading standard input from a pipe whose writing end the test holds.
class BarTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::pipe2(feed_, O_CLOEXEC), 0); }
  void TearDown() override {
    CloseFeed();
    if (feed_[0] >= 0) ::close(feed_[0]);
  }
  PtySession& Start(int columns, std::vector<std::string> args = {}) {
    args.insert(args.begin(), TshaPath());
    args.insert(args.begin(), EmulatorWords().begin(), EmulatorWords().end());
    session_ = std::make_unique<PtySession>(args, columns, feed_[0]);
    return *session_;
  }
  void Feed(std::size_t bytes) {
    const std::string chunk(bytes, 'x');
    ASSERT_EQ(::write(feed_[1], chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
  }
  void CloseFeed() {
    if (feed_[1] >= 0) ::close(feed_[1]);
    feed_[1] = -1;
  }
  // Feeds a little at a time until the bar has been drawn.
  void FeedUntilDrawn(PtySession& tty) {
    for (int k = 0; k < 60 && tty.Output().find("/s") == std::string::npos; ++k) {
      Feed(64 * 1024);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(tty.Output().find("/s"), std::string::npos) << "no bar drawn";
  }

  int feed_[2] = {-1, -1};
  std::unique_ptr<PtySession> session_;
};

// The lines drawn, one per "\r", without the erase that ends each.
std::vector<std::string> Drawn(const std::string& output) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; (at = output.find('\r', at)) != std::string::npos;) {
    const std::size_t end = output.find('\033', at);
    std::string line = output.substr(at + 1, end - at - 1);
    if (!line.empty()) lines.push_back(line);
    at = end == std::string::npos ? output.size() : end;
  }
  return lines;
}

TEST_F(BarTest, FitsTheTerminalFollowsAResizeAndLeavesNothing) {
  PtySession& tty = Start(60);
  FeedUntilDrawn(tty);
  const std::size_t before = tty.Output().size();
  tty.Resize(30);
  for (int k = 0; k < 40 && Drawn(tty.Output().substr(before)).size() < 2; ++k) {
    Feed(64 * 1024);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  CloseFeed();
  EXPECT_EQ(tty.Wait(), 0);
  const std::string& out = tty.Output();
  EXPECT_EQ(out.find('\n'), std::string::npos);
  EXPECT_EQ(out.find('%'), std::string::npos) << "a percentage for a pipe";
  EXPECT_TRUE(out.ends_with(kErase)) << out;
  const std::vector<std::string> wide = Drawn(out.substr(0, before));
  const std::vector<std::string> narrow = Drawn(out.substr(before));
  ASSERT_FALSE(wide.empty());
  ASSERT_FALSE(narrow.empty());
  for (const std::string& line : wide) {
    EXPECT_LE(line.size(), 59u) << line;
    EXPECT_EQ(line.size(), wide.front().size()) << "fields jitter: " << line;
  }
  for (const std::string& line : narrow) EXPECT_LE(line.size(), 29u) << line;
}

TEST_F(BarTest, SaysWhatItWaitsFor) {
  PtySession& tty = Start(80);
  FeedUntilDrawn(tty);
  EXPECT_TRUE(tty.WaitFor("waiting for standard input", 3)) << tty.Output();
  CloseFeed();
  EXPECT_EQ(tty.Wait(), 0);
}

// Every list of -c runs on threads of its own; a stall after many lists is
// named all the same.
TEST_F(BarTest, NamesAStallAfterManyLists) {
  const tsha_test::TempDir dir("tsha-stall");
  const std::string file = dir.Write("file", "abc");
  const std::string fifo = dir.Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string abc = "a9993e364706816aba3e25717850c26c9cd0d89d  ";
  std::vector<std::string> args = {"-j", "2", "-c"};
  for (int k = 0; k < 100; ++k)
    args.push_back(dir.Write("list" + std::to_string(k), abc + file + "\n" + abc + file + "\n"));
  args.push_back(dir.Write(
      "stalled", abc + file + "\nda39a3ee5e6b4b0d3255bfef95601890afd80709  " + fifo + "\n"));
  PtySession& tty = Start(200, args);
  EXPECT_TRUE(tty.WaitFor("waiting for " + fifo, 10)) << tty.Output();
  // The writer that ends the stall, once tsha has the FIFO open.
  int writer = -1;
  for (int k = 0; k < 100 && writer < 0; ++k) {
    writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_GE(writer, 0) << "tsha never opened the FIFO";
  ::close(writer);
  EXPECT_EQ(tty.Wait(), 0);
}

// A bar made where an ended one was, on the same thread, must not be handed
// the ended one's slot (AddressSanitizer sees the use after free).
TEST(ProgressBarSlots, ABarWhereAnEndedOneWasUsesItsOwn) {
  std::optional<tsha::cmd::ProgressBar> bar;  // both at the same address
  for (const char* name : {"first", "second"}) {
    bar.emplace(true, nullptr);
    { const tsha::cmd::ProgressBar::Reading reading(&*bar, name); }
    bar.reset();
  }
}

// Typed Ctrl-C, and the signals a terminal's owner or a system sends: the
// line goes, and the status is the signal's.
TEST_F(BarTest, EndingSignalsEraseTheLineFirst) {
  if (kSignalsDelayed) GTEST_SKIP() << "ThreadSanitizer delays the signals";
  const std::vector<std::pair<int, int>> cases = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
  for (const auto& [signal, status] : cases) {
    SCOPED_TRACE(signal);
    TearDown();
    SetUp();
    PtySession& tty = Start(80);
    FeedUntilDrawn(tty);
    if (signal == SIGINT)
      tty.Type("\x03");
    else
      tty.Signal(signal);
    EXPECT_EQ(tty.Wait(), status);
    EXPECT_TRUE(tty.Output().ends_with(kErase)) << tty.Output();
  }
}

TEST_F(BarTest, CtrlZErasesAndContinuingDrawsAgain) {
  if (kSignalsDelayed) GTEST_SKIP() << "ThreadSanitizer delays the signals";
  PtySession& tty = Start(80);
  FeedUntilDrawn(tty);
  tty.Type("\x1a");
  ASSERT_TRUE(tty.WaitStopped(3));
  EXPECT_TRUE(tty.Output().ends_with(kErase)) << tty.Output();
  const std::size_t stopped = tty.Output().size();
  tty.Signal(SIGCONT);
  Feed(1024);
  EXPECT_TRUE(tty.WaitFor("/s", 3, stopped)) << tty.Output().substr(stopped);
  CloseFeed();
  EXPECT_EQ(tty.Wait(), 0);
  EXPECT_TRUE(tty.Output().ends_with(kErase));
}

}  // namespace
}  // namespace tsha_test
