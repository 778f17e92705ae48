// HashFile: what it does when the file cannot be opened or read, and that it
// keeps writers out while it reads and lets go of the file afterwards.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>

#include <atomic>

#include "fixtures.h"
#include "tsha/platform/file_stream.h"

namespace {

using namespace sources_test;
using tsha::TSHA;
using tsha_test::Hex;

// A TSHA with 37 bytes pending, so a change to the state cannot go unseen.
struct Started {
  Started() {
    sha.Init();
    sha.HashString("37 pending bytes wait in the buffer..");
  }
  TSHA sha{nullptr};
};

TEST(HashFile, OpenFailuresNameTheFileAndLeaveTheStateUnchanged) {
  const TempDir dir;
  const std::string locked = dir.Write("locked", Bytes(100, 1));
  const int holder = ::open(locked.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  const std::string missing = dir.Path("missing");
  const std::string withNul = dir.Path("a") + std::string(1, '\0') + "b";
  ASSERT_EQ(::mkdir(dir.Path("a").c_str(), 0700), 0);  // what the name would open cut at the NUL
  const struct {
    std::string Name;
    std::string Reason;
  } cases[] = {
      {missing, "No such file or directory"},
      {"", "No such file or directory"},
      {dir.Path("a"), "Is a directory"},
      {withNul, "The file name holds a NUL byte"},
      {locked, "The file is in use by another process"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    Started s;
    const std::string before = StateOf(s.sha);
    const int nextFd = NextFreeFd();
    try {
      s.sha.HashFile(c.Name);
      ADD_FAILURE() << "nothing raised";
    } catch (const tsha::EFOpenError& e) {
      EXPECT_EQ(e.Message(), "Cannot open file \"" + c.Name + "\". " + c.Reason);
    }
    EXPECT_EQ(StateOf(s.sha), before);
    EXPECT_EQ(NextFreeFd(), nextFd);
  }
  ::close(holder);
}

// /proc/self/mem opens like a file but fails to read at offset 0.
TEST(HashFile, ReadErrorPropagatesAndTheFileIsReleased) {
  const std::string path = "/proc/self/mem";
  {
    char byte;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) GTEST_SKIP() << "no " << path;
    const bool fails = ::read(fd, &byte, 1) < 0;
    ::close(fd);
    if (!fails) GTEST_SKIP() << path << " reads at offset 0 here";
  }
  Started s;
  const std::string before = StateOf(s.sha);
  const int nextFd = NextFreeFd();
  try {
    s.sha.HashFile(path);
    ADD_FAILURE() << "nothing raised";
  } catch (const tsha::EReadError& e) {
    EXPECT_EQ(e.Message(), "Cannot read file \"/proc/self/mem\". Input/output error");
  }
  EXPECT_EQ(NextFreeFd(), nextFd);
  EXPECT_EQ(StateOf(s.sha), before);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "still locked";
  ::close(fd);
}

// While HashFile reads a FIFO that is slow to fill, an exclusive lock, which
// a writer would need, is refused; once it returns, the lock is free.
TEST(HashFile, DeniesWritersWhileReadingAndNotAfter) {
  const TempDir dir;
  const std::string path = dir.Path("fifo");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  std::atomic<int> lockWhileReading{-2};
  std::thread writer([&] {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    if (::write(fd, "first", 5) != 5) return;
    // Once the reader has taken the bytes it has also taken its lock.
    int pending = 5;
    for (int k = 0; k < 5000 && pending > 0; ++k) {
      ::ioctl(fd, FIONREAD, &pending);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const int probe = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    lockWhileReading = ::flock(probe, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    ::close(probe);
    if (::write(fd, "second", 6) != 6) lockWhileReading = -3;
    ::close(fd);
  });
  TSHA sha(nullptr);
  sha.Init();
  sha.HashFile(path);
  writer.join();
  EXPECT_EQ(lockWhileReading, EWOULDBLOCK);
  EXPECT_EQ(Hex(sha.Finish()),
            Hex(Sha1Of(Bytes{'f', 'i', 'r', 's', 't', 's', 'e', 'c', 'o', 'n', 'd'})));
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);
}

}  // namespace
