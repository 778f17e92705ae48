#include "progress_bar.h"

#include "output_format.h"
#include "progress_line.h"
#include "terminal.h"

namespace tsha::cmd {
namespace {

constexpr double kQuietSeconds = 1.0;  // short runs show nothing
constexpr double kStalledSeconds = 1.0;
constexpr int kTickMs = 200;
constexpr std::string_view kErase = "\r\033[K";

}  // namespace

ProgressBar::ProgressBar(bool enabled, Summer sumTotal)
    : enabled_(enabled), sumTotal_(std::move(sumTotal)) {
  if (enabled_) slots_ = std::make_unique<std::array<ReadingSlot, kSlots>>();
}

ProgressBar::~ProgressBar() {
  Finish();
}

void ProgressBar::Wake() {
  if (!enabled_) return;
  std::call_once(started_, [this] {
    // The bar is an extra: when its threads cannot be had, the run goes on
    // without it.
    try {
      signals_ = std::make_unique<TerminalSignals>();
      columns_ = TerminalColumns();
      summer_ = std::thread([this] { SumTotal(); });
      ticker_ = std::thread([this] { Tick(); });
    } catch (...) {
      cancel_ = true;
      if (summer_.joinable()) summer_.join();
      signals_.reset();
    }
  });
}

void ProgressBar::SumTotal() {
  // Out of memory while counting: the total stays unknown, hashing goes on.
  try {
    const std::optional<std::uint64_t> total = sumTotal_(cancel_);
    if (!total) return;
    total_ = *total;
    totalKnown_ = true;
  } catch (...) {
  }
}

ReadingSlot* ProgressBar::TakeSlot() {
  // An index, not a slot: where this thread found a free one last, and will
  // likely find one again, in this bar or any other.
  static std::atomic<std::size_t> threads{0};
  thread_local std::size_t hint = threads.fetch_add(1) % kSlots;
  for (std::size_t k = 0; k < kSlots; ++k) {
    const std::size_t at = (hint + k) % kSlots;
    ReadingSlot& slot = (*slots_)[at];
    if (slot.taken.load(std::memory_order_relaxed) || slot.taken.exchange(true)) continue;
    hint = at;
    return &slot;
  }
  return nullptr;
}

ProgressBar::Reading::Reading(ProgressBar* bar, std::string_view name) {
  if (bar == nullptr || !bar->enabled_) return;
  slot_ = bar->TakeSlot();
  if (slot_ == nullptr) return;
  std::lock_guard lock(slot_->mutex);
  try {
    slot_->name.assign(name);
  } catch (...) {
    // Out of memory: the slot goes back unused, and the caller hears of it.
    slot_->taken.store(false);
    slot_ = nullptr;
    throw;
  }
  slot_->active = true;
  slot_->since = Clock::now();
}

ProgressBar::Reading::~Reading() {
  if (slot_ == nullptr) return;
  {
    std::lock_guard lock(slot_->mutex);
    slot_->active = false;
  }
  slot_->taken.store(false);
}

std::string ProgressBar::WaitingFor(Clock::time_point now) {
  std::string name;
  Clock::time_point oldest = now;
  for (ReadingSlot& slot : *slots_) {
    std::lock_guard lock(slot.mutex);
    if (slot.active && slot.since < oldest) {
      oldest = slot.since;
      name = slot.name;
    }
  }
  if (std::chrono::duration<double>(now - oldest).count() < kStalledSeconds) return {};
  return name == "-" ? "standard input" : QuoteName(name);
}

void ProgressBar::Tick() {
  const Clock::time_point start = Clock::now();
  std::uint64_t lastDone = 0;
  Clock::time_point lastChange = start;
  for (;;) {
    int signal = 0;
    const TerminalSignals::Event event = signals_->Wait(kTickMs, signal);
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    switch (event) {
      case TerminalSignals::Event::kEnd:
        Erase();
        signals_->Die(signal);
      case TerminalSignals::Event::kStop:
        Erase();
        signals_->StopUntilContinued();
        columns_ = TerminalColumns();
        break;
      case TerminalSignals::Event::kResize:
        columns_ = TerminalColumns();
        break;
      default:
        break;
    }
    const Clock::time_point now = Clock::now();
    const std::uint64_t done = done_.load(std::memory_order_relaxed);
    if (done != lastDone) {
      lastDone = done;
      lastChange = now;
    }
    const double seconds = std::chrono::duration<double>(now - start).count();
    if (seconds < kQuietSeconds) continue;
    const bool stalled = std::chrono::duration<double>(now - lastChange).count() >= kStalledSeconds;
    // This thread also takes the signals, so it lives on when a line cannot
    // be made for want of memory; that line is skipped.
    try {
      Draw(seconds, stalled ? WaitingFor(now) : std::string());
    } catch (...) {
    }
  }
}

void ProgressBar::Draw(double seconds, const std::string& waitingFor) {
  if (!InTerminalForeground()) return;
  ProgressFigures figures;
  figures.done = done_.load(std::memory_order_relaxed);
  if (totalKnown_) figures.total = total_.load();
  figures.seconds = seconds;
  figures.waitingFor = waitingFor;
  const std::string line = ProgressLine(figures, columns_ > 0 ? columns_ : 80);
  if (line.empty()) {
    Erase();
    return;
  }
  std::string text;
  text.reserve(line.size() + 8);
  text.append("\r").append(line).append("\033[K");
  WriteAll(2, text);
  drawn_ = true;
}

void ProgressBar::Erase() {
  if (!drawn_) return;
  WriteAll(2, kErase);
  drawn_ = false;
}

bool ProgressBar::Write(int fd, std::string_view text) {
  if (!enabled_) return WriteAll(fd, text);
  std::lock_guard lock(mutex_);
  Erase();
  return WriteAll(fd, text);
}

void ProgressBar::Finish() {
  if (!enabled_) return;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  cancel_ = true;
  if (signals_) signals_->Wake();
  if (ticker_.joinable()) ticker_.join();
  if (summer_.joinable()) summer_.join();
  {
    std::lock_guard lock(mutex_);
    Erase();
  }
  signals_.reset();
}

}  // namespace tsha::cmd
