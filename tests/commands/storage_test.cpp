// The default number of jobs follows the disk and the page cache.
#include "storage.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <thread>

#include "command_runner.h"

namespace tsha::cmd {
namespace {

TEST(DefaultJobs, OneJobOnlyForUncachedFilesOnARotationalDisk) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  tsha_test::TempDir dir;
  dir.Write("file", std::string(1 << 20, 'x'));
  const std::string file = dir.Path("file");
  const bool rotational = OnRotationalDevice(file);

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
  const int fd = ::open(file.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  void* map = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
  ASSERT_NE(map, MAP_FAILED);
  unsigned char resident = 1;
  ASSERT_EQ(::mincore(map, 4096, &resident), 0);
  ::munmap(map, 4096);
  ::close(fd);
  if (!rotational) {
    EXPECT_EQ(DefaultJobs({file}, true), cores);
  } else if ((resident & 1) == 0) {
    EXPECT_EQ(DefaultJobs({file}, true), 1u);
  }
}

}  // namespace
}  // namespace tsha::cmd
