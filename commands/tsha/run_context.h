// What the two modes of the command share.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "console.h"
#include "file_hasher.h"
#include "options.h"
#include "progress_bar.h"
#include "storage.h"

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

// Hashes path with hasher; standard input ("-") waits for its turn first.
inline HashOutcome HashInTurn(StdinTurns& turns, std::size_t turn, FileHasher& hasher,
                              const std::string& path, THashType type, ProgressBar& bar,
                              OpenAs openAs = OpenAs::kOperand) {
  if (path != "-") return hasher.Hash(path, type, &bar, openAs);
  HashOutcome outcome;
  turns.Run(turn, [&] { outcome = hasher.Hash(path, type, &bar); });
  return outcome;
}

struct RunContext {
  const Options& options;
  Console& console;
  ProgressBar& bar;
  unsigned jobs;
  // The disk held the default -j to one before the files were known (lists
  // or directories were named); if the first files turn out cached, every
  // core may work.
  bool mayWiden = false;
};

// Reads up to 16 items ahead into `ahead` when run.mayWiden, and returns the
// jobs to run with: every core when each file among them (fileOf gives it,
// or null) is in the page cache, else run.jobs.
template <class Item, class Source, class FileOf>
unsigned PeekJobs(const RunContext& run, Source& source, std::deque<Item>& ahead, FileOf fileOf) {
  if (!run.mayWiden) return run.jobs;
  std::vector<std::string> files;
  while (ahead.size() < 16) {
    Item item;
    if (!source(item)) break;
    if (const std::string* file = fileOf(item); file != nullptr && *file != "-")
      files.push_back(*file);
    ahead.push_back(std::move(item));
  }
  return AllCached(files) ? Cores() : run.jobs;
}

// Serves the items read ahead first, then the rest from source.
template <class Item, class Source>
auto AfterPeek(std::deque<Item>& ahead, Source& source) {
  return [&ahead, &source](Item& item) {
    if (ahead.empty()) return source(item);
    item = std::move(ahead.front());
    ahead.pop_front();
    return true;
  };
}

// Both return the exit status.
int HashFiles(const RunContext& run);
int CheckFiles(const RunContext& run);

// The bytes each mode will hash, for the progress bar; they stop early when
// cancel turns true.
std::uint64_t SumHashInputs(const Options& options, const std::atomic<bool>& cancel);
std::uint64_t SumCheckInputs(const Options& options, const std::atomic<bool>& cancel);

}  // namespace tsha::cmd
