// Inputs past 4 GiB: a 5 GiB sparse file with a few written bytes, hashed by
// sha1sum once, then by tsha through a single Update of the whole mapping,
// through HashFile and through the tsha command. These take seconds each, minutes under the
// sanitizers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "tsha/hash_many.h"
#include "tsha/platform/file_stream.h"
#include "tsha_test/emulator.h"
#include "tsha_test/support.h"

namespace {

constexpr unsigned long long kSize = 5ull << 30;
constexpr unsigned long long kEdge = (4ull << 30) - 2;  // a mark that straddles 4 GiB

class Huge : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    path_ = new std::string(std::filesystem::temp_directory_path() /
                            ("tsha-huge-" + std::to_string(::getpid())));
    const int fd = ::open(path_->c_str(), O_CREAT | O_TRUNC | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    // Marks on both sides of the 4 GiB line, so a lost or repeated piece shows.
    for (const std::uint64_t at : {0ull, kEdge, (4ull << 30) + 2, kSize - 7}) {
      const char mark[] = "tsha";
      ASSERT_EQ(::pwrite(fd, mark, 4, static_cast<off_t>(at)), 4);
    }
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kSize)), 0);
    ::close(fd);
    const std::string command = "sha1sum '" + *path_ + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[41] = {};
    ASSERT_EQ(std::fread(line, 1, 40, pipe), 40u);
    ::pclose(pipe);
    expected_ = new std::string(line);
    for (char& c : *expected_) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  static void TearDownTestSuite() {
    if (path_ != nullptr) std::filesystem::remove(*path_);
    delete path_;
    delete expected_;
  }
  static std::string* path_;
  static std::string* expected_;
};
std::string* Huge::path_ = nullptr;
std::string* Huge::expected_ = nullptr;

TEST_F(Huge, SingleUpdatePastFourGiBEqualsSha1sum) {
  // A 32-bit process cannot map 5 GiB at once: there each GiB goes in one
  // Update, which still carries the count past 2^32 bytes.
  constexpr unsigned long long kPiece = sizeof(std::size_t) >= 8 ? kSize : 1ull << 30;
  const int fd = ::open(path_->c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // The span form, and a size_t length, which must not fall to the 32-bit form.
  tsha::TSHA bySpan(nullptr), bySize(nullptr);
  bySpan.Init();
  bySize.Init();
  for (unsigned long long at = 0; at < kSize; at += kPiece) {
    const auto length = static_cast<std::size_t>(std::min(kPiece, kSize - at));
    void* map = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(at));
    ASSERT_NE(map, MAP_FAILED) << "at " << at;
    bySpan.Update(std::span(static_cast<const std::byte*>(map), length));
    bySize.Update(map, length);
    ::munmap(map, length);
  }
  ::close(fd);
  bySpan.Finish();
  bySize.Finish();
  EXPECT_EQ(bySpan.GetHashString(), *expected_);
  EXPECT_EQ(bySize.GetHashString(), *expected_);
}

// HashMany with a message past 4 GiB beside short ones: each lane's length
// and bit count are 64-bit.
TEST_F(Huge, HashManyPastFourGiBEqualsSha1sum) {
  if (sizeof(void*) < 8) GTEST_SKIP() << "a 5 GiB mapping needs a 64-bit address space";
  const int fd = ::open(path_->c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  const auto size = static_cast<std::size_t>(kSize);  // whole only where the test runs
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  ASSERT_NE(map, MAP_FAILED);
  const auto* bytes = static_cast<const std::byte*>(map);
  const std::vector<std::span<const std::byte>> messages = {
      {bytes + 1, 3}, {bytes, size}, {bytes, 0}};
  std::vector<tsha::TSHADigest> digests(messages.size());
  tsha::HashMany(tsha::htSHA1, messages, digests);
  ::munmap(map, size);
  EXPECT_EQ(tsha_test::Hex(digests[0]), tsha_test::Hex(tsha_test::OracleSha1("sha", 3)));
  EXPECT_EQ(tsha_test::Hex(digests[1]), *expected_);
  EXPECT_EQ(tsha_test::Hex(digests[2]), tsha_test::Hex(tsha_test::OracleSha1("", 0)));
}

TEST_F(Huge, HashFilePastFourGiBEqualsSha1sum) {
  tsha::TFileStream file(*path_, tsha::fmOpenRead | tsha::fmShareDenyNone);
  EXPECT_EQ(file.Size(), static_cast<std::int64_t>(kSize));
  char mark[4];
  EXPECT_EQ(file.Seek(kEdge, tsha::soBeginning), static_cast<std::int64_t>(kEdge));
  file.ReadBuffer(mark, 4);
  EXPECT_EQ(std::string(mark, 4), "tsha");
  EXPECT_EQ(file.Position(), static_cast<std::int64_t>(kEdge + 4));

  tsha::TSHA sha(nullptr);
  sha.Init();
  sha.HashFile(*path_);
  sha.Finish();
  EXPECT_EQ(sha.GetHashString(), *expected_);
}

TEST_F(Huge, CommandPastFourGiBPrintsWhatSha1sumPrints) {
  const std::string command = tsha_test::ShellCommandFor(TSHA_COMMAND) + " '" + *path_ + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char chunk[256];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
  EXPECT_EQ(::pclose(pipe), 0);
  std::string lower = *expected_;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(out, lower + "  " + *path_ + "\n");
}

// A sparse file of 4 GiB + 3, mapped whole, and Update given its length as
// the system states it: off_t, signed. A length that fell to the 32-bit form
// would hash 3 bytes. A 32-bit process can address no such length, and says so.
TEST(HugeLength, SignedFileSizeHashesTheWholeMapping) {
  const std::string path =
      std::filesystem::temp_directory_path() / ("tsha-huge-4g3-" + std::to_string(::getpid()));
  const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0600);
  ASSERT_GE(fd, 0);
  const char tail[] = "end";
  ASSERT_EQ(::pwrite(fd, "tsha", 4, 0), 4);
  ASSERT_EQ(::pwrite(fd, tail, 3, off_t{4} << 30), 3);
  struct stat st {};
  ASSERT_EQ(::fstat(fd, &st), 0);
  ASSERT_EQ(st.st_size, (off_t{4} << 30) + 3);

  tsha::TSHA sha(nullptr);
  sha.Init();
  if (sizeof(std::size_t) < 8) {
    EXPECT_THROW(sha.Update(&tail, st.st_size), tsha::Exception);
    ::close(fd);
    std::filesystem::remove(path);
    return;
  }
  void* map = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  ASSERT_NE(map, MAP_FAILED);
  sha.Update(map, st.st_size);
  ::munmap(map, static_cast<std::size_t>(st.st_size));

  FILE* pipe = ::popen(("sha1sum '" + path + "'").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[41] = {};
  ASSERT_EQ(std::fread(line, 1, 40, pipe), 40u);
  ::pclose(pipe);
  std::filesystem::remove(path);
  EXPECT_EQ(tsha_test::Hex(sha.Finish(), false), line);
}

// A single Update of more than 2^29 bytes carries Len shr 29 into the high word.
TEST(HugeCount, SingleUpdateCarriesHighBitsOfLength) {
  std::vector<std::uint8_t> big((std::size_t{1} << 29) + 64 * 3 + 5, 0x5A);
  tsha::TSHA whole(nullptr);
  whole.Init();
  whole.Update(big.data(), static_cast<std::uint32_t>(big.size()));
  EXPECT_EQ(tsha::TSHAInspector::CountHi(whole), 1u);
  EXPECT_EQ(tsha::TSHAInspector::CountLo(whole), (64u * 3 + 5) * 8);
  EXPECT_EQ(tsha_test::Hex(whole.Finish()),
            tsha_test::Hex(tsha_test::OracleSha1(big.data(), big.size())));
}

}  // namespace
