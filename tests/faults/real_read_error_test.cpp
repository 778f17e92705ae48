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

std::string Lower(std::string S) {
  for (char& c : S) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return S;
}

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

struct CommandRun {
  int Status;
  std::string Out, Err;
};

std::string ReadAll(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

CommandRun RunCommand(const TempFile& Scratch, const std::vector<std::string>& Args) {
  std::string command = std::string("'") + TSHA_COMMAND_PATH + "'";
  for (const std::string& a : Args) command += " '" + a + "'";
  const std::string out = Scratch.Path() + ".out", err = Scratch.Path() + ".err";
  const int raw = std::system((command + " >'" + out + "' 2>'" + err + "'").c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadAll(out), ReadAll(err)};
}

// The good files around it are still hashed; the failing one gets no line on
// standard output, a line naming it on standard error, and a failed status.
TEST(RealReadError, TheCommandReportsItAndPrintsNoDigest) {
  SKIP_UNLESS_READ_FAILS();
  const Bytes data = Message();
  const TempFile good(data);
  const std::string digest = Sha1OfPrefix(data, data.size());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{kFailing},
        std::vector<std::string>{good.Path(), kFailing, good.Path()}}) {
    const CommandRun r = RunCommand(good, args);
    SCOPED_TRACE(r.Out + r.Err);
    EXPECT_NE(r.Status, 0);
    EXPECT_EQ(r.Out.find(kFailing), std::string::npos);
    std::istringstream out(r.Out);
    int lines = 0;
    for (std::string line; std::getline(out, line); ++lines) {
      EXPECT_NE(Lower(line).find(Lower(digest)), std::string::npos) << line;
    }
    EXPECT_EQ(lines, static_cast<int>(args.size()) - 1);
    EXPECT_NE(r.Err.find(kFailing), std::string::npos);
  }
}

}  // namespace
