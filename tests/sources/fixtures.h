// Temporary files, pipes and instrumented streams for the input-source suites.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tsha_test/support.h"
#include "tsha_test/temp_dir.h"

namespace sources_test {

using Bytes = std::vector<std::uint8_t>;

// The shared temporary directory, named after this suite.
class TempDir : public tsha_test::TempDir {
 public:
  TempDir() : tsha_test::TempDir("tsha-sources") {}
};

// Writes Data to Fd in Chunk-byte writes with a pause between them, then closes
// Fd; the reader therefore sees reads that come up short long before the end.
class Dribbler {
 public:
  Dribbler(int Fd, Bytes Data, std::size_t Chunk = 700)
      : FThread([Fd, Data = std::move(Data), Chunk] {
          for (std::size_t pos = 0; pos < Data.size(); pos += Chunk) {
            const std::size_t n = std::min(Chunk, Data.size() - pos);
            if (::write(Fd, Data.data() + pos, n) != static_cast<ssize_t>(n)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
          ::close(Fd);
        }) {}
  ~Dribbler() { FThread.join(); }

 private:
  std::thread FThread;
};

// A pipe whose read end the test owns and whose write end a Dribbler feeds.
struct DribbledPipe {
  explicit DribbledPipe(const Bytes& Data) : ReadFd(OpenPipe(WriteFd)), Feeder(WriteFd, Data) {}
  ~DribbledPipe() { ::close(ReadFd); }
  static int OpenPipe(int& WriteEnd) {
    ::signal(SIGPIPE, SIG_IGN);  // a failing reader must not kill the suite
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    WriteEnd = fds[1];
    return fds[0];
  }
  int WriteFd = -1;
  int ReadFd;
  Dribbler Feeder;
};

// Opens the FIFO at Path for writing (which waits for its reader) on a thread
// of its own and dribbles Data into it.
class FifoFeeder {
 public:
  FifoFeeder(const std::string& Path, Bytes Data)
      : FThread([Path, Data = std::move(Data)] {
          ::signal(SIGPIPE, SIG_IGN);
          const int fd = ::open(Path.c_str(), O_WRONLY | O_CLOEXEC);
          if (fd >= 0) Dribbler(fd, Data);
        }) {}
  ~FifoFeeder() { FThread.join(); }

 private:
  std::thread FThread;
};

// Passes reads through to Inner, at most MaxRead bytes at a time, records each
// call as (asked, returned), and runs Fail instead of the read once Failing
// says so for the bytes delivered so far.
class ProbeStream : public tsha::TStream {
 public:
  explicit ProbeStream(tsha::TStream& Inner, std::int32_t MaxRead = INT32_MAX)
      : FInner(Inner), FMaxRead(MaxRead) {}

  std::int32_t Read(void* Buffer, std::int32_t Count) override {
    if (Fail && Delivered >= FailAt) Fail();
    const std::int32_t n = FInner.Read(Buffer, std::min(Count, FMaxRead));
    Calls.emplace_back(Count, n);
    if (n > 0) Delivered += n;
    return n;
  }
  std::int32_t Write(const void* Buffer, std::int32_t Count) override {
    return FInner.Write(Buffer, Count);
  }
  std::int64_t Seek(std::int64_t Offset, tsha::TSeekOrigin Origin) override {
    return FInner.Seek(Offset, Origin);
  }

  std::vector<std::pair<std::int32_t, std::int32_t>> Calls;
  std::int64_t Delivered = 0;
  std::int64_t FailAt = 0;
  std::function<void()> Fail;

 private:
  tsha::TStream& FInner;
  std::int32_t FMaxRead;
};

inline void Fill(tsha::TMemoryStream& Stream, const Bytes& Data) {
  Stream.WriteBuffer(Data.data(), static_cast<std::int32_t>(Data.size()));
  Stream.SetPosition(0);
}

// Everything a source may change: chaining values, bit count, pending bytes.
inline std::string StateOf(const tsha::TSHA& Sha) {
  std::string s(reinterpret_cast<const char*>(tsha::TSHAInspector::State(Sha)), 20);
  s += std::to_string(tsha::TSHAInspector::CountHi(Sha)) + ":" +
       std::to_string(tsha::TSHAInspector::CountLo(Sha)) + ":";
  s.append(reinterpret_cast<const char*>(tsha::TSHAInspector::Buffer(Sha)), 64);
  return s;
}

inline tsha::TSHADigest Sha1Of(const Bytes& Data) {
  return tsha_test::OracleSha1(Data.data(), Data.size());
}

// The lowest free descriptor: unchanged across a call that releases what it opens.
inline int NextFreeFd() {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ::close(fd);
  return fd;
}

}  // namespace sources_test
