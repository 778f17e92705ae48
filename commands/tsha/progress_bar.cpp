/*
 * Draws a progress line on stderr from a background thread and keeps it from mixing with text
 * passed to Write. The first Wake starts two threads: one adds up the expected total, the other
 * redraws on each tick. mutex_ covers drawing and Write, and drawn_ records whether a line must be
 * erased before other text goes out. Finish stops and joins the threads, and the destructor calls
 * it too. When disabled, no thread starts and Write goes straight through.
 */
#include "progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

#include "retry_on_interrupt.h"

namespace tsha::cmd {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kQuietSeconds = 1.0;  // short runs show nothing
constexpr auto kTick = std::chrono::milliseconds(200);

// write may take only part of the text, so the rest is offered again until none is left.
bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = RetryOnInterrupt([&] { return ::write(fd, text.data(), text.size()); });
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string Bytes(double n) {
  static constexpr const char* kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB"};
  int unit = 0;
  while (n >= 1024 && unit < 5) {
    n /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", n, kUnits[unit]);
  return text;
}

// Rounds to the nearest second: 3725.4 gives "1:02:05" and 59.6 gives "1:00".
std::string Duration(double seconds) {
  const long s = static_cast<long>(seconds + 0.5);
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

int TerminalWidth() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col >= 20) return size.ws_col;
  return 80;
}

}  // namespace

ProgressBar::ProgressBar(bool enabled, Summer sumTotal)
    : enabled_(enabled), sumTotal_(std::move(sumTotal)) {}

ProgressBar::~ProgressBar() {
  Finish();
}

void ProgressBar::Wake() {
  if (!enabled_) return;
  std::call_once(started_, [this] {
    summer_ = std::thread([this] {
      // Stored before totalKnown_ is set, so that Draw does not take up an unfinished total.
      total_ = sumTotal_(cancel_);
      totalKnown_ = true;
    });
    ticker_ = std::thread([this] { Tick(); });
  });
}

void ProgressBar::Tick() {
  const Clock::time_point start = Clock::now();
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, kTick, [this] { return stopping_; })) {
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (seconds >= kQuietSeconds) Draw(done_.load(std::memory_order_relaxed), seconds);
  }
}

void ProgressBar::Draw(std::uint64_t done, double seconds) {
  const double rate = static_cast<double>(done) / seconds;
  std::string figures;
  std::string tail;
  tail.append("  ").append(Bytes(rate)).append("/s");
  double fraction = -1;
  if (totalKnown_) {
    // Bytes done can pass the sum, for example when a file grows; the larger figure keeps the
    // fraction at most 1 and total - done from wrapping.
    const std::uint64_t total = std::max(total_.load(), done);
    fraction = total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3d%%  ", static_cast<int>(fraction * 100));
    figures.append(percent).append(Bytes(static_cast<double>(done)));
    figures.append(" of ").append(Bytes(static_cast<double>(total)));
    if (rate > 0)
      tail.append("  ").append(Duration(static_cast<double>(total - done) / rate)).append(" left");
  } else {
    figures.append(Bytes(static_cast<double>(done)));
  }
  std::string line = "\r";
  // The 4 covers "[", "] " and one spare column: at 80 columns with 40 of text the bar gets 36,
  // and the line takes 79.
  const int width = TerminalWidth() - static_cast<int>(figures.size() + tail.size()) - 4;
  if (fraction >= 0 && width >= 10) {
    const int filled = static_cast<int>(fraction * width);
    line.append("[").append(static_cast<std::size_t>(filled), '#');
    line.append(static_cast<std::size_t>(width - filled), ' ').append("] ");
  }
  line.append(figures).append(tail).append("\033[K");
  WriteAll(STDERR_FILENO, line);
  drawn_ = true;
}

bool ProgressBar::Write(int fd, std::string_view text) {
  if (!enabled_) return WriteAll(fd, text);
  std::lock_guard lock(mutex_);
  if (drawn_) {
    WriteAll(STDERR_FILENO, "\r\033[K");
    drawn_ = false;
  }
  return WriteAll(fd, text);
}

void ProgressBar::Finish() {
  if (!enabled_) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // Set before the joins, so that a sum still running can see it and end early.
  cancel_ = true;
  wake_.notify_all();
  if (ticker_.joinable()) ticker_.join();
  if (summer_.joinable()) summer_.join();
  if (drawn_) {
    WriteAll(STDERR_FILENO, "\r\033[K");
    drawn_ = false;
  }
}

}  // namespace tsha::cmd
