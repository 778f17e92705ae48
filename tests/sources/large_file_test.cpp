// A file past 4 GiB: positions, size and digest stay exact beyond 32 bits.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <future>

#include "fixtures.h"
#include "tsha/platform/file_stream.h"

namespace {

using namespace sources_test;

// Returns what the first 40 characters of output hold, which is the digest that sha1sum prints
// ahead of the file name. A short read gives a shorter string, so the comparison fails.
std::string Sha1sumOf(const std::string& Path) {
  FILE* p = ::popen(("sha1sum '" + Path + "'").c_str(), "r");
  if (p == nullptr) return "no sha1sum";
  char hex[41] = {};
  const std::size_t n = std::fread(hex, 1, 40, p);
  ::pclose(p);
  return std::string(hex, n);
}

// Sparse, so it costs a few blocks of disk; the hashing still reads every byte.
TEST(LargeFile, PastFourGiBHashesAsSha1sumDoes) {
  const TempDir dir;
  const std::string path = dir.Path("sparse");
  constexpr std::int64_t k4GiB = std::int64_t{1} << 32;
  // 4294972297 bytes, so the size has a bit set above the low 32; cut to 32 bits it would read as
  // 5001.
  constexpr std::int64_t kSize = k4GiB + 5001;
  {
    tsha::TFileStream file(path, tsha::fmCreate);
    file.WriteBuffer("head", 4);
    file.Seek(k4GiB - 2, tsha::soBeginning);
    file.WriteBuffer("edge", 4);  // straddles 4 GiB
    // Starting four bytes before kSize makes this write end exactly there, which fixes the file's
    // length.
    file.Seek(kSize - 4, tsha::soBeginning);
    file.WriteBuffer("tail", 4);
  }
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // st_blocks counts 512-byte units, so more than 131072 of them means over 64 MiB was really
  // allocated.
  if (static_cast<std::int64_t>(st.st_blocks) * 512 > (std::int64_t{64} << 20))
    GTEST_SKIP() << "the file system keeps no sparse files";

  tsha::TFileStream file(path, tsha::fmOpenRead | tsha::fmShareDenyNone);
  EXPECT_EQ(file.Size(), kSize);
  char edge[4];
  EXPECT_EQ(file.Seek(k4GiB - 2, tsha::soBeginning), k4GiB - 2);
  file.ReadBuffer(edge, 4);
  EXPECT_EQ(std::string(edge, 4), "edge");
  // Four bytes read from 4294967294 end at 4294967298; a 32-bit position would show 2.
  EXPECT_EQ(file.Position(), k4GiB + 2);

  // Runs sha1sum on its own thread while HashFile reads the same file; get() below waits for it.
  auto expected = std::async(std::launch::async, Sha1sumOf, path);
  tsha::TSHA sha(nullptr);
  sha.Init();
  sha.HashFile(path);
  EXPECT_EQ(tsha_test::Hex(sha.Finish(), false), expected.get());
}

}  // namespace
