// One progress bar on stderr for the whole run: bytes done of the total,
// rate and time left. It appears only on a terminal, only once the run has
// taken about a second, and it shares stderr with the diagnostics.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>

namespace tsha::cmd {

class ProgressBar {
 public:
  // sumTotal adds up the bytes to hash; it runs on a thread of its own so
  // hashing starts at once, and gives up when its flag turns true. A
  // disabled bar starts no thread and draws nothing.
  using Summer = std::function<std::uint64_t(const std::atomic<bool>& cancel)>;
  ProgressBar(bool enabled, Summer sumTotal);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  bool Enabled() const { return enabled_; }

  // Counts bytes hashed, from any thread. Wakes the bar once they add up.
  void Add(std::uint64_t bytes) {
    if (enabled_ && done_.fetch_add(bytes, std::memory_order_relaxed) + bytes >= kWakeBytes) Wake();
  }

  // Starts the bar's threads on the first call: when a second file comes or
  // the bytes add up, so one small file never pays for them.
  void Wake();

  // Writes text to fd 1 or 2 with the bar out of the way; false with errno
  // set when the write fails.
  bool Write(int fd, std::string_view text);

  // Stops the bar and erases it.
  void Finish();

 private:
  static constexpr std::uint64_t kWakeBytes = 32 << 20;

  void Tick();
  void Draw(std::uint64_t done, double seconds);

  const bool enabled_;
  Summer sumTotal_;
  std::atomic<bool> cancel_{false};
  std::atomic<std::uint64_t> done_{0};
  std::atomic<std::uint64_t> total_{0};
  std::atomic<bool> totalKnown_{false};
  std::once_flag started_;
  std::mutex mutex_;  // guards the terminal and stopping_
  std::condition_variable wake_;
  bool stopping_ = false;
  bool drawn_ = false;
  std::thread ticker_;
  std::thread summer_;
};

}  // namespace tsha::cmd
