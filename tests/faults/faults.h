// Messages, oracles and release checks shared by the fault suites.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tsha_test/support.h"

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
  return tsha_test::Hex(tsha_test::OpenSslSha1(Data.data(), Count));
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
  explicit TempFile(const Bytes& Data) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tsha-faults-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FDir = pattern;
    FPath = (FDir / "message").string();
    FILE* f = std::fopen(FPath.c_str(), "wb");
    if (f == nullptr || std::fwrite(Data.data(), 1, Data.size(), f) != Data.size() ||
        std::fclose(f) != 0)
      throw std::runtime_error("cannot write " + FPath);
  }
  ~TempFile() {
    std::error_code ignored;
    std::filesystem::remove_all(FDir, ignored);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& Path() const { return FPath; }

 private:
  std::filesystem::path FDir;
  std::string FPath;
};

}  // namespace faults_test
