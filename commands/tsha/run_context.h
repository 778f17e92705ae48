// What the two modes of the command share.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "console.h"
#include "options.h"
#include "progress_bar.h"

namespace tsha::cmd {

// Standard input may be named more than once; as in a sequential run, the
// first to be hashed gets its bytes and the later ones what is left. Items
// take a turn number in source order and wait for it.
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

struct RunContext {
  const Options& options;
  Console& console;
  ProgressBar& bar;
  unsigned jobs;
};

// Both return the exit status.
int HashFiles(const RunContext& run);
int CheckFiles(const RunContext& run);

// The bytes each mode will hash, for the progress bar; they stop early when
// cancel turns true.
std::uint64_t SumHashInputs(const Options& options, const std::atomic<bool>& cancel);
std::uint64_t SumCheckInputs(const Options& options, const std::atomic<bool>& cancel);

}  // namespace tsha::cmd
