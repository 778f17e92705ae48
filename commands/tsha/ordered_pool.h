// Runs work on a fixed pool of threads and hands the results back in the
// order the items came in, holding at most a window of them at once.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace tsha::cmd {

// Source: bool(Item&), fills the next item or returns false at the end; runs
//         on the calling thread.
// Work:   void(Item&, State&), on any thread; State is one per thread, made
//         as State(alone): alone is true when no other thread does work.
// Emit:   void(Item&), on the calling thread, strictly in source order.
// With jobs <= 1, or a single item, everything runs on the calling thread.
// An exception from Work is rethrown here once the threads have stopped.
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
    bool done = false;
    std::exception_ptr error;
  };
  // Enough queued work that no thread waits on the caller's walk or output.
  const std::size_t window = std::max<std::size_t>(16, std::size_t{jobs} * 4);
  std::vector<Slot> slots(window);
  std::mutex mutex;
  std::condition_variable workReady;
  std::condition_variable resultReady;
  std::size_t head = 0;     // next to emit
  std::size_t claimed = 0;  // next to take by a worker
  std::size_t tail = 0;     // next to fill
  bool stopping = false;
  std::vector<std::thread> threads;

  auto worker = [&] {
    State state(false);
    std::unique_lock lock(mutex);
    for (;;) {
      workReady.wait(lock, [&] { return stopping || claimed < tail; });
      if (stopping) return;
      const std::size_t seq = claimed++;
      Slot& slot = slots[seq % window];
      lock.unlock();
      try {
        work(slot.item, state);
      } catch (...) {
        slot.error = std::current_exception();
      }
      lock.lock();
      slot.done = true;
      if (seq == head) resultReady.notify_one();
    }
  };
  auto stop = [&] {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    workReady.notify_all();
    for (std::thread& t : threads) t.join();
  };
  // A new thread only while there is work nobody has taken.
  auto submit = [&](Item&& item) {
    Slot& slot = slots[tail % window];
    slot.item = std::move(item);
    slot.done = false;
    slot.error = nullptr;
    std::size_t idle;
    {
      std::lock_guard lock(mutex);
      ++tail;
      idle = tail - claimed;
    }
    workReady.notify_one();
    if (idle > 1 && threads.size() < jobs) threads.emplace_back(worker);
  };

  try {
    threads.emplace_back(worker);
    submit(std::move(first));
    submit(std::move(second));
    bool sourceDone = false;
    for (;;) {
      while (!sourceDone && tail - head < window) {
        Item item;
        if (!source(item)) {
          sourceDone = true;
          break;
        }
        submit(std::move(item));
      }
      if (head == tail) break;
      Slot& slot = slots[head % window];
      {
        std::unique_lock lock(mutex);
        resultReady.wait(lock, [&] { return slot.done; });
      }
      if (slot.error) std::rethrow_exception(slot.error);
      emit(slot.item);
      std::lock_guard lock(mutex);
      ++head;
    }
  } catch (...) {
    stop();
    throw;
  }
  stop();
}

}  // namespace tsha::cmd
