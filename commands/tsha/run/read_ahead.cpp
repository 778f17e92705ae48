/*
 * A worker thread serves one request slot: Start fills it, Loop reads and optionally filters with
 * the mutex released, and Wait blocks until pending_ clears. Call Wait before the next Start,
 * which overwrites the slot.
 */
#include "read_ahead.h"

#include <unistd.h>

#include <cerrno>

#include "retry_on_interrupt.h"
#include "tsha/collision.h"

namespace tsha::cmd {

// thread_ is declared last, so the mutex, condition and flags are initialised before Loop uses
// them.
ReadAhead::ReadAhead() : thread_([this] { Loop(); }) {}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void ReadAhead::Start(int fd, std::byte* buffer, std::size_t size, std::uint64_t offset,
                      std::uint32_t* masks) {
  {
    std::lock_guard lock(mutex_);
    fd_ = fd;
    buffer_ = buffer;
    size_ = size;
    offset_ = offset;
    masks_ = masks;
    pending_ = true;
  }
  changed_.notify_all();
}

ssize_t ReadAhead::Wait(int& error) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !pending_; });
  error = error_;
  return result_;
}

void ReadAhead::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || pending_; });
    // Tested before pending_ is acted on, so destruction drops a read not yet begun; one under way
    // finishes first.
    if (stopping_) return;
    const int fd = fd_;
    std::byte* const buffer = buffer_;
    const std::size_t size = size_;
    const std::uint64_t offset = offset_;
    std::uint32_t* const masks = masks_;
    lock.unlock();
    const ssize_t n = RetryOnInterrupt([&] { return ::read(fd, buffer, size); });
    if (masks != nullptr && n > 0)
      TCollisionDetector::FilterAhead(buffer, static_cast<std::size_t>(n), offset, masks);
    // errno is still the one read set, as the filter runs only when n > 0.
    const int error = n < 0 ? errno : 0;
    lock.lock();
    result_ = n;
    error_ = error;
    pending_ = false;
    changed_.notify_all();
  }
}

}  // namespace tsha::cmd
