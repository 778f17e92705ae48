// Runs work on a fixed pool of threads and hands the results back in the
// order the items came in, holding at most a window of them at once.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tsha::cmd {

// Items in flight for jobs threads: enough that no worker waits on the
// caller's source or output, even for files that take microseconds each.
constexpr std::size_t OrderedWindow(unsigned jobs) {
  return std::clamp<std::size_t>(std::size_t{jobs} * 64, 64, 4096);
}

// Source: bool(Item&), fills the next item or returns false at the end; runs
//         on the calling thread.
// Work:   void(Item&, State&), on any thread; State is one per thread, made
//         as State(alone): alone is true when no other thread does work.
// Emit:   void(Item&), on the calling thread, strictly in source order.
// With jobs <= 1, or a single item, everything runs on the calling thread.
// An exception from Work, or from making a State, is rethrown here once the
// threads have stopped.
//
// The caller publishes items one at a time; workers claim short runs of them
// with one atomic step, and sleep only when nothing is left to claim.
template <class Item, class State, class Source, class Work, class Emit>
void RunOrdered(unsigned jobs, Source&& source, Work&& work, Emit&& emit) {
  Item first;
  if (!source(first)) return;
  if (jobs <= 1) {
    State state(true);
    work(first, state);
    emit(first);
    for (Item item; source(item); item = Item{}) {
      work(item, state);
      emit(item);
    }
    return;
  }
  Item second;
  if (!source(second)) {
    State state(true);
    work(first, state);
    emit(first);
    return;
  }

  struct Slot {
    Item item;
    std::atomic<bool> done{false};
    std::exception_ptr error;
  };
  const std::size_t window = OrderedWindow(jobs);
  // Runs short enough that the work spreads over every thread.
  const std::size_t longestRun = std::max<std::size_t>(1, window / (std::size_t{jobs} * 8));
  constexpr auto kQuickItem = std::chrono::microseconds(50);
  std::vector<Slot> slots(window);
  std::atomic<std::size_t> tail{0};     // items published
  std::atomic<std::size_t> claimed{0};  // items taken by a worker
  std::size_t head = 0;                 // next to emit; the caller's alone
  std::atomic<bool> stopping{false};
  std::atomic<unsigned> sleepers{0};
  // The item the caller sleeps on, or none.
  constexpr std::size_t kNone = ~std::size_t{0};
  std::atomic<std::size_t> awaited{kNone};
  std::mutex mutex;
  std::condition_variable workReady;
  std::condition_variable resultReady;
  std::vector<std::thread> threads;

  auto worker = [&] {
    // Made with the first item, so that failing to make it (a buffer not
    // to be had) is that item's error, handed back as any other.
    std::optional<State> state;
    // One item at a time while items take long, so the last ones spread
    // over every thread; runs once they are quick, so that claiming costs
    // little beside them.
    bool quick = false;
    for (;;) {
      std::size_t from = claimed.load();
      const std::size_t end = tail.load();
      if (from < end) {
        const std::size_t run =
            quick ? std::min(longestRun, (end - from + jobs - 1) / jobs) : std::size_t{1};
        if (!claimed.compare_exchange_weak(from, from + run)) continue;
        const auto started = std::chrono::steady_clock::now();
        for (std::size_t seq = from; seq < from + run; ++seq) {
          Slot& slot = slots[seq % window];
          try {
            if (!state) state.emplace(false);
            work(slot.item, *state);
          } catch (...) {
            slot.error = std::current_exception();
          }
          slot.done.store(true);
          if (awaited.load() == seq) {
            std::lock_guard lock(mutex);
            resultReady.notify_one();
          }
        }
        quick = std::chrono::steady_clock::now() - started < run * kQuickItem;
        continue;
      }
      std::unique_lock lock(mutex);
      sleepers.fetch_add(1);
      workReady.wait(lock, [&] { return stopping.load() || claimed.load() < tail.load(); });
      sleepers.fetch_sub(1);
      if (stopping.load()) return;
    }
  };
  auto stop = [&] {
    {
      std::lock_guard lock(mutex);
      stopping.store(true);
    }
    workReady.notify_all();
    for (std::thread& t : threads) t.join();
  };
  // Wakes a sleeping worker, or starts one while there are fewer than jobs.
  auto rouseOne = [&] {
    if (sleepers.load() != 0) {
      std::lock_guard lock(mutex);
      workReady.notify_one();
      return true;
    }
    if (threads.size() == jobs) return false;
    threads.emplace_back(worker);
    return true;
  };
  // Before the caller blocks: a worker for every item nobody has taken.
  auto rouseAll = [&] {
    const std::size_t unclaimed = tail.load() - claimed.load();
    for (std::size_t k = 0; k < unclaimed && k < jobs && rouseOne(); ++k) {
    }
  };
  // Another worker is roused only when the awake ones fall behind by a run
  // or more: a caller slower than its workers then keeps only as many awake
  // as it can feed, instead of waking and putting one to sleep per item.
  auto submit = [&](Item&& item) {
    Slot& slot = slots[tail.load() % window];
    slot.item = std::move(item);
    slot.done.store(false, std::memory_order_relaxed);
    slot.error = nullptr;
    tail.fetch_add(1);
    const bool noneAwake = sleepers.load() == threads.size();
    if (noneAwake || tail.load() - claimed.load() >= longestRun) rouseOne();
  };
  auto emitDone = [&] {
    while (head < tail.load() && slots[head % window].done.load()) {
      Slot& slot = slots[head % window];
      if (slot.error) std::rethrow_exception(slot.error);
      emit(slot.item);
      slot.item = Item{};
      ++head;
    }
  };

  try {
    threads.emplace_back(worker);
    submit(std::move(first));
    submit(std::move(second));
    bool sourceDone = false;
    while (!sourceDone || head < tail.load()) {
      while (!sourceDone && tail.load() - head < window) {
        Item item;
        if (!source(item)) {
          sourceDone = true;
          break;
        }
        submit(std::move(item));
        emitDone();
      }
      emitDone();
      if (head == tail.load()) continue;
      Slot& slot = slots[head % window];
      if (!slot.done.load()) {
        rouseAll();
        std::unique_lock lock(mutex);
        awaited.store(head);
        resultReady.wait(lock, [&] { return slot.done.load(); });
        awaited.store(kNone);
      }
      emitDone();
    }
  } catch (...) {
    stop();
    throw;
  }
  stop();
}

}  // namespace tsha::cmd
