// One progress bar on stderr for the whole run: bytes done of the total,
// rate and time left. It appears only on a terminal, only once the run has
// taken about a second, and it shares stderr with the diagnostics. It fits
// the terminal's width, follows resizes, and is erased before the process
// ends or stops by a signal.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace tsha::cmd {

class TerminalSignals;

// What one reader is reading, for "waiting for NAME"; taken by a Reading for
// its life.
struct ReadingSlot {
  std::atomic<bool> taken{false};
  std::mutex mutex;
  bool active = false;
  std::string name;
  std::chrono::steady_clock::time_point since;
};

class ProgressBar {
 public:
  // sumTotal adds up the bytes to hash, or gives nothing when that cannot be
  // known (a pipe, standard input); it runs on a thread of its own so
  // hashing starts at once, and gives up when its flag turns true. A
  // disabled bar starts no thread and draws nothing.
  using Summer = std::function<std::optional<std::uint64_t>(const std::atomic<bool>& cancel)>;
  ProgressBar(bool enabled, Summer sumTotal);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  bool Enabled() const { return enabled_; }

  // Counts bytes hashed, from any thread. Wakes the bar once they add up.
  void Add(std::uint64_t bytes) {
    if (enabled_ && done_.fetch_add(bytes, std::memory_order_relaxed) + bytes >= kWakeBytes) Wake();
  }

  // Starts the bar's threads on the first call: when a second file comes,
  // the bytes add up or a read may block, so one small file never pays for
  // them.
  void Wake();

  // While alive, this thread reads (or opens) name; when no byte has come
  // for a second the bar says what it waits for. Null bar: nothing.
  class Reading {
   public:
    Reading(ProgressBar* bar, std::string_view name);
    ~Reading();
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

   private:
    ReadingSlot* slot_ = nullptr;
  };

  // Writes text to fd 1 or 2 with the bar out of the way; false when the
  // write fails, errno as WriteAll leaves it.
  bool Write(int fd, std::string_view text);

  // Stops the bar and erases it.
  void Finish();

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::uint64_t kWakeBytes = 32 << 20;
  // Readers at once that can be named; more go unnamed.
  static constexpr std::size_t kSlots = 64;

  void SumTotal();
  void Tick();
  void Draw(double seconds, const std::string& waitingFor);
  void Erase();
  std::string WaitingFor(Clock::time_point now);
  ReadingSlot* TakeSlot();

  const bool enabled_;
  Summer sumTotal_;
  std::atomic<bool> cancel_{false};
  std::atomic<std::uint64_t> done_{0};
  std::atomic<std::uint64_t> total_{0};
  std::atomic<bool> totalKnown_{false};
  std::once_flag started_;
  std::mutex mutex_;  // guards the terminal and what follows
  bool stopping_ = false;
  bool drawn_ = false;
  int columns_ = 0;
  std::unique_ptr<TerminalSignals> signals_;
  std::unique_ptr<std::array<ReadingSlot, kSlots>> slots_;
  std::thread ticker_;
  std::thread summer_;
};

}  // namespace tsha::cmd
