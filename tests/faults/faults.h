// Messages, oracles and release checks shared by the fault suites.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <sys/wait.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tsha_test/support.h"
#include "tsha_test/temp_dir.h"

namespace faults_test {

using Bytes = std::vector<std::uint8_t>;

// 5000 bytes arrive as pieces of 2048, 2048 and 904.
inline constexpr std::size_t kMessageSize = 5000;
inline constexpr std::size_t kPiece = 2048;

inline Bytes Message() {
  std::mt19937_64 rng(7);
  return tsha_test::RandomBytes(rng, kMessageSize);
}

// The SHA-1 of the first Count bytes of Data, by OpenSSL.
inline std::string Sha1OfPrefix(const Bytes& Data, std::size_t Count) {
  return tsha_test::Hex(tsha_test::OracleSha1(Data.data(), Count));
}

// Descriptors open in this process; unchanged across a call that releases what it opens.
inline int OpenDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++n;
  return n;
}

// True when nobody holds a flock on Path: an exclusive lock is granted at once.
inline bool Unlocked(const std::string& Path) {
  const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

// A file in a fresh temporary directory, both removed at the end.
class TempFile {
 public:
  explicit TempFile(const Bytes& Data) : FPath(FDir.Write("message", Data)) {}
  const std::string& Path() const { return FPath; }

 private:
  tsha_test::TempDir FDir{"tsha-faults"};
  std::string FPath;
};

#ifdef TSHA_COMMAND_PATH
}  // namespace faults_test

#include <gtest/gtest.h>

namespace faults_test {

inline std::string Lower(std::string S) {
  for (char& c : S) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return S;
}

struct CommandRun {
  int Status;
  std::string Out, Err;
};

inline std::string ReadAll(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the tsha command with Args (and standard input from Input, if named),
// its output kept in files beside Scratch.
inline CommandRun RunCommand(const TempFile& Scratch, const std::vector<std::string>& Args,
                             const std::string& Input = "") {
  std::string command = std::string("'") + TSHA_COMMAND_PATH + "'";
  for (const std::string& a : Args) command += " '" + a + "'";
  if (!Input.empty()) command += " <'" + Input + "'";
  const std::string out = Scratch.Path() + ".out", err = Scratch.Path() + ".err";
  const int raw = std::system((command + " >'" + out + "' 2>'" + err + "'").c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadAll(out), ReadAll(err)};
}

// tsha over Failing alone and between two good files: the good ones are
// hashed, the failing one gets no line on standard output, a line naming it
// on standard error, and the status is a failure. Arm makes the file fail anew.
inline void ExpectCommandRefuses(const std::string& Failing, const std::function<void()>& Arm) {
  const Bytes data = Message();
  const TempFile good(data);
  const std::string digest = Lower(Sha1OfPrefix(data, data.size()));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{Failing},
        std::vector<std::string>{good.Path(), Failing, good.Path()}}) {
    Arm();
    const CommandRun r = RunCommand(good, args);
    SCOPED_TRACE(r.Out + r.Err);
    EXPECT_NE(r.Status, 0);
    EXPECT_EQ(r.Out.find(Failing), std::string::npos);
    std::istringstream out(r.Out);
    int lines = 0;
    for (std::string line; std::getline(out, line); ++lines)
      EXPECT_NE(Lower(line).find(digest), std::string::npos) << line;
    EXPECT_EQ(lines, static_cast<int>(args.size()) - 1);
    EXPECT_NE(r.Err.find(Failing), std::string::npos);
  }
}
#endif

}  // namespace faults_test
