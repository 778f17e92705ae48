// A read error from the kernel itself: /proc/self/mem opens like a file, but
// reading at offset 0 (never mapped) fails with EIO. Through HashFile and the
// tsha command it must come out as an error, never as a digest.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "faults.h"
#include "tsha/platform/file_stream.h"

namespace {

using namespace faults_test;
using tsha::TSHA;
using tsha_test::Hex;

const std::string kFailing = "/proc/self/mem";

// True when a read of kFailing at offset 0 fails with EIO here.
bool ReadFailsHere() {
  char byte;
  const int fd = ::open(kFailing.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool fails = ::read(fd, &byte, 1) < 0 && errno == EIO;
  ::close(fd);
  return fails;
}

#define SKIP_UNLESS_READ_FAILS() \
  if (!ReadFailsHere()) GTEST_SKIP() << "a read of " << kFailing << " does not fail with EIO here"

TEST(RealReadError, HashFileRaisesAndKeepsWhatCameBefore) {
  SKIP_UNLESS_READ_FAILS();
  const Bytes data = Message();
  const TempFile good(data);
  const int descriptors = OpenDescriptors();
  TSHA sha(nullptr);
  sha.Init();
  sha.HashFile(good.Path());
  try {
    sha.HashFile(kFailing);
    ADD_FAILURE() << "nothing raised";
  } catch (const tsha::EReadError& e) {
    EXPECT_EQ(e.Message(), "Cannot read file \"" + kFailing + "\". Input/output error");
  }
  EXPECT_EQ(OpenDescriptors(), descriptors);
  EXPECT_TRUE(Unlocked(kFailing));
  EXPECT_EQ(Hex(sha.Finish()), Sha1OfPrefix(data, data.size()));

  sha.Init();
  sha.HashFile(good.Path());
  EXPECT_EQ(Hex(sha.Finish()), Sha1OfPrefix(data, data.size()));
}

// The good files around it are still hashed; the failing one gets no line on
// standard output, a line naming it on standard error, and a failed status.
TEST(RealReadError, TheCommandReportsItAndPrintsNoDigest) {
  SKIP_UNLESS_READ_FAILS();
  ExpectCommandRefuses(kFailing, [] {});
}

}  // namespace
