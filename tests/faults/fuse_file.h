// A file served by this process through FUSE, whose k-th read request the
// kernel hands back as EIO: a read error that comes from a real file system.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace faults_test {

class FuseFile {
 public:
  // Serves Data as the file Path(), at most MaxRead bytes a request (the file
  // is opened for direct I/O, so each read(2) reaches the server); request
  // number FailAt (from 1; 0 never) fails with EIO.
  FuseFile(std::vector<std::uint8_t> Data, std::size_t MaxRead);
  ~FuseFile();
  FuseFile(const FuseFile&) = delete;
  FuseFile& operator=(const FuseFile&) = delete;

  // False when FUSE cannot be mounted here; Why() says what failed.
  bool Mounted() const { return FMounted; }
  const std::string& Why() const { return FWhy; }
  std::string Path() const { return FDir + "/message"; }

  // Arms the next failure and restarts the count of read requests.
  void FailAt(int K) {
    FReads = 0;
    FFailAt = K;
  }
  int Reads() const { return FReads; }

 private:
  void Serve();

  std::vector<std::uint8_t> FData;
  std::vector<std::uint8_t> FPending;  // a request read before the server started
  std::size_t FMaxRead;
  std::string FDir;
  std::string FWhy;
  int FDevice = -1;
  bool FMounted = false;
  std::atomic<int> FFailAt{0};
  std::atomic<int> FReads{0};
  std::thread FServer;
};

}  // namespace faults_test
