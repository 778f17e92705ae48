// The inputs read alone (standard input, pipes, FIFOs, devices): their turns
// in source order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace tsha::cmd {

// Standard input or a pipe may be named more than once; as in a sequential
// run, the first to be hashed gets its bytes and the later ones what is
// left, and a FIFO is opened only once the one before it is read. Items read
// alone take a turn number in source order and wait for it.
class StdinTurns {
 public:
  std::size_t Take() { return issued_++; }  // on the source thread
  template <class F>
  void Run(std::size_t turn, F&& f) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return current_ == turn; });
    lock.unlock();
    try {
      f();
    } catch (...) {
      Advance();
      throw;
    }
    Advance();
  }

 private:
  void Advance() {
    {
      std::lock_guard lock(mutex_);
      ++current_;
    }
    changed_.notify_all();
  }
  std::size_t issued_ = 0;
  std::size_t current_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
};

}  // namespace tsha::cmd
