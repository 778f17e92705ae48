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
    signals_ = std::make_unique<TerminalSignals>();
    columns_ = TerminalColumns();
    summer_ = std::thread([this] {
      const std::optional<std::uint64_t> total = sumTotal_(cancel_);
      if (!total) return;
      total_ = *total;
      totalKnown_ = true;
    });
    ticker_ = std::thread([this] { Tick(); });
  });
}

ReadingSlot* ProgressBar::SlotOfThisThread() {
  thread_local const ProgressBar* owner = nullptr;
  thread_local ReadingSlot* slot = nullptr;
  if (owner != this) {
    owner = this;
    const std::size_t k = slotsTaken_.fetch_add(1);
    slot = k < kSlots ? &(*slots_)[k] : nullptr;
  }
  return slot;
}

ProgressBar::Reading::Reading(ProgressBar* bar, std::string_view name) {
  if (bar == nullptr || !bar->enabled_) return;
  slot_ = bar->SlotOfThisThread();
  if (slot_ == nullptr) return;
  std::lock_guard lock(slot_->mutex);
  slot_->active = true;
  slot_->name.assign(name);
  slot_->since = Clock::now();
}

ProgressBar::Reading::~Reading() {
  if (slot_ == nullptr) return;
  std::lock_guard lock(slot_->mutex);
  slot_->active = false;
}

std::string ProgressBar::WaitingFor(Clock::time_point now) {
  const std::size_t taken = std::min(slotsTaken_.load(), kSlots);
  std::string name;
  Clock::time_point oldest = now;
  for (std::size_t k = 0; k < taken; ++k) {
    ReadingSlot& slot = (*slots_)[k];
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
    Draw(seconds, stalled ? WaitingFor(now) : std::string());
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
