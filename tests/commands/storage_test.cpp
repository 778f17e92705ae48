// The default number of jobs follows the disk and the page cache.
#include "storage.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "command_runner.h"

namespace tsha::cmd {
namespace {

TEST(DefaultJobs, TheCacheProbeSaysUnknownWhenPreadv2CannotTell) {
  struct Case {
    long result;
    int error;
    PageState state;
  } const cases[] = {
      {1, 0, PageState::Cached},         {0, 0, PageState::Cached},
      {-1, EAGAIN, PageState::Uncached}, {-1, EOPNOTSUPP, PageState::Unknown},
      {-1, EINVAL, PageState::Unknown},  {-1, ENOSYS, PageState::Unknown},
      {-1, EIO, PageState::Unknown},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PageStateOfProbe(c.result, c.error), c.state) << c.result << ", errno " << c.error;
}

TEST(DefaultJobs, OneJobOnlyForUncachedFilesOnARotationalDisk) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  tsha_test::TempDir dir;
  dir.Write("file", std::string(1 << 20, 'x'));
  const std::string file = dir.Path("file");
  const bool rotational = OnRotationalDevice(file);
  if (FirstPageState(file) == PageState::Unknown)
    GTEST_SKIP() << "preadv2 with RWF_NOWAIT cannot tell here whether a page is cached";

  // Just written: cached, so every core, whatever the disk.
  EXPECT_TRUE(FirstPageCached(file));
  EXPECT_TRUE(AllCached({file, file}));
  EXPECT_FALSE(AllCached({}));
  EXPECT_FALSE(AllCached({file, dir.Path()}));  // a directory is no cached file
  EXPECT_EQ(DefaultJobs({file}, true), cores);
  // Lists and directories say nothing of the files they lead to.
  EXPECT_EQ(DefaultJobs({file}, false), rotational ? 1u : cores);
  EXPECT_EQ(DefaultJobs({dir.Path()}, true), rotational ? 1u : cores);

  // Evicted (where the file system lets it go), the first page must be read
  // from the disk.
  auto resident = [&] {
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0) return true;
    void* map = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
    unsigned char page = 1;
    if (map != MAP_FAILED) {
      if (::mincore(map, 4096, &page) != 0) page = 1;
      ::munmap(map, 4096);
    }
    ::close(fd);
    return (page & 1) != 0;
  };
  {
    const int fd = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
  const bool evicted = !resident();
  const unsigned jobs = DefaultJobs({file}, true);
  if (!rotational) {
    EXPECT_EQ(jobs, cores);
  } else if (evicted && !resident()) {
    // Still out of the cache after the probe: nothing justified every core.
    // (A probe may start the kernel's read-ahead and so cache the page; the
    // answer then depends on timing and is not checked.)
    EXPECT_EQ(jobs, 1u);
  }
}

}  // namespace
}  // namespace tsha::cmd
