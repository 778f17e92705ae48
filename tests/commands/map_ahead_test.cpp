// Hashing a file from mappings of it: the bytes handed on are the file's,
// in order, from any start and across the edges of the mapped windows, with
// the collision filter's words for each piece when asked; an exception from
// the consumer ends it cleanly.
#include "map_ahead.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tsha/collision.h"
#include "tsha/sha.h"
#include "tsha_test/temp_dir.h"

namespace tsha::cmd {
namespace {

constexpr std::uint64_t kMiB = 1 << 20;

// A sparse file of 129 MiB and 77 bytes (two window edges, not a whole
// page), with random bytes around the edges and at both ends.
struct SparseFile {
  tsha_test::TempDir dir;
  std::string path = dir.Path() + "/sparse";
  std::uint64_t size = 129 * kMiB + 77;
  int fd = -1;

  SparseFile() {
    const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(out, 0);
    EXPECT_EQ(::ftruncate(out, static_cast<off_t>(size)), 0);
    std::mt19937 rng(25);
    std::vector<unsigned char> bytes(kMiB);
    for (const std::uint64_t at :
         {std::uint64_t{0}, 64 * kMiB - kMiB / 2, 128 * kMiB - 100, size - kMiB}) {
      for (unsigned char& b : bytes) b = static_cast<unsigned char>(rng());
      EXPECT_EQ(::pwrite(out, bytes.data(), bytes.size(), static_cast<off_t>(at)),
                static_cast<ssize_t>(bytes.size()));
    }
    ::close(out);
    fd = ::open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
  }
  ~SparseFile() { ::close(fd); }

  TSHADigest DigestFrom(std::uint64_t begin) const {
    TSHA sha(nullptr);
    sha.Init();
    std::vector<std::byte> buffer(kMiB);
    for (std::uint64_t at = begin;;) {
      const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(at));
      if (n <= 0) break;
      sha.Update(std::span<const std::byte>(buffer.data(), static_cast<std::size_t>(n)));
      at += static_cast<std::uint64_t>(n);
    }
    return sha.Finish();
  }
};

TEST(HashMapped, HandsOnTheFileInOrderFromAnyStart) {
  if (!MapsLargeFiles()) GTEST_SKIP() << "this build reads large files, it maps none";
  SparseFile file;
  for (const std::uint64_t begin :
       {std::uint64_t{0}, std::uint64_t{1001}, 64 * kMiB - 1, file.size - 3 * kMappedPiece - 5}) {
    SCOPED_TRACE(begin);
    const TSHADigest expected = file.DigestFrom(begin);
    TSHA sha(nullptr);
    sha.Init();
    std::size_t largest = 0;
    const MappedOutcome mapped = HashMapped(
        file.fd, begin, file.size, [&](std::span<const std::byte> piece, const auto* masks) {
          EXPECT_EQ(masks, nullptr);
          sha.Update(piece);
          largest = std::max(largest, piece.size());
        });
    EXPECT_FALSE(mapped.shrank);
    ASSERT_EQ(mapped.consumed, file.size - begin);
    EXPECT_EQ(sha.Finish(), expected);
    EXPECT_LE(largest, kMappedPiece);
    EXPECT_EQ(::lseek(file.fd, 0, SEEK_CUR), 0);

    // Filtered ahead: the words fit each piece at its offset (the detector
    // refuses any other) and give the same digest.
    TCollisionDetector detector;
    detector.SetSafeHash(false);
    std::uint64_t offset = 0;
    const MappedOutcome filtered = HashMapped(
        file.fd, begin, file.size,
        [&](std::span<const std::byte> piece, const std::uint32_t* masks) {
          ASSERT_NE(masks, nullptr);
          detector.Update(piece.data(), piece.size(), offset, masks);
          offset += piece.size();
        },
        true);
    EXPECT_FALSE(filtered.shrank);
    ASSERT_EQ(filtered.consumed, file.size - begin);
    EXPECT_EQ(detector.Finish(), expected);
    EXPECT_FALSE(detector.Detected());
  }
}

TEST(HashMapped, AnExceptionFromTheConsumerEndsItCleanly) {
  if (!MapsLargeFiles()) GTEST_SKIP() << "this build reads large files, it maps none";
  SparseFile file;
  int calls = 0;
  EXPECT_THROW(HashMapped(file.fd, 0, file.size,
                          [&](std::span<const std::byte>, const std::uint32_t*) {
                            if (++calls == 3) throw std::runtime_error("stop");
                          }),
               std::runtime_error);
  EXPECT_EQ(calls, 3);
  const MappedOutcome again =
      HashMapped(file.fd, 0, file.size, [](std::span<const std::byte>, const std::uint32_t*) {});
  EXPECT_EQ(again.consumed, file.size);
}

}  // namespace
}  // namespace tsha::cmd
