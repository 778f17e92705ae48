// One read at a time on a thread of its own, so a single large file is read
// into one buffer while the caller hashes the other. The thread can also run
// the collision detector's filter over what it read, which needs the bytes
// alone, so the caller only compresses.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

namespace tsha::cmd {

class ReadAhead {
 public:
  ReadAhead();
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Starts read(fd, buffer, size); one at a time. With masks, the bytes read
  // are then filtered into it (TCollisionDetector::FilterAhead) as bytes that
  // start at message offset offset.
  void Start(int fd, std::byte* buffer, std::size_t size, std::uint64_t offset = 0,
             std::uint32_t* masks = nullptr);
  // The result of the read started last: bytes read, or -1 with error set.
  ssize_t Wait(int& error);

 private:
  void Loop();

  std::mutex mutex_;
  std::condition_variable changed_;
  bool pending_ = false;  // a read asked for and not yet done
  bool stopping_ = false;
  int fd_ = -1;
  std::byte* buffer_ = nullptr;
  std::size_t size_ = 0;
  std::uint64_t offset_ = 0;
  std::uint32_t* masks_ = nullptr;
  ssize_t result_ = 0;
  int error_ = 0;
  std::thread thread_;
};

}  // namespace tsha::cmd
