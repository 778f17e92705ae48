// RunOrdered on its own: order, the bound on items in flight, failures.
#include "ordered_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace tsha::cmd {
namespace {

// Runs RunOrdered with a source that numbers items, a worker step that fills them in and an
// emitter that compares each with its own running count. The counters and flags captured by these
// callbacks show the order, the number of items in flight, the threads used and where a failure
// stops the run.
struct Item {
  int n = 0;
  int square = 0;
  std::thread::id by;
};

struct State {
  explicit State(bool alone_) : alone(alone_) {}
  bool alone;
};

TEST(RunOrdered, EmitsInSourceOrderWithABoundedWindow) {
  for (const unsigned jobs : {1u, 2u, 7u}) {
    SCOPED_TRACE(jobs);
    int produced = 0;
    int emitted = 0;
    int mostInFlight = 0;
    // Atomic because several workers may set them, while produced and emitted are plain ints that
    // the source and the emitter share.
    std::atomic<bool> anyAlone{false};
    std::atomic<bool> offThread{false};
    const std::thread::id caller = std::this_thread::get_id();
    RunOrdered<Item, State>(
        jobs,
        [&](Item& item) {
          if (produced == 2000) return false;
          item.n = produced++;
          // Counts the item just taken too: with 5 produced and 2 emitted, 3 are in flight.
          mostInFlight = std::max(mostInFlight, produced - emitted);
          return true;
        },
        [&](Item& item, State& state) {
          // Later items often finish first.
          if (item.n % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
          item.square = item.n * item.n;
          item.by = std::this_thread::get_id();
          if (state.alone) anyAlone = true;
          if (item.by != caller) offThread = true;
        },
        [&](Item& item) {
          ASSERT_EQ(item.n, emitted);
          ASSERT_EQ(item.square, item.n * item.n);
          ++emitted;
        });
    EXPECT_EQ(emitted, 2000);
    EXPECT_LE(mostInFlight, static_cast<int>(OrderedWindow(jobs)) + 1);
    // A single job is expected to work on the calling thread, with its State told that it is
    // alone.
    EXPECT_EQ(anyAlone, jobs == 1);
    EXPECT_EQ(offThread, jobs != 1);
  }
}

TEST(RunOrdered, OneItemRunsOnTheCallingThread) {
  const std::thread::id caller = std::this_thread::get_id();
  bool given = false;
  Item seen;
  bool alone = false;
  // exchange returns the old value, so the first call fills in 5 and returns true, and the second
  // ends the source.
  RunOrdered<Item, State>(
      16, [&](Item& item) { return !std::exchange(given, true) && (item.n = 5, true); },
      [&](Item& item, State& state) {
        item.by = std::this_thread::get_id();
        alone = state.alone;
      },
      [&](Item& item) { seen = item; });
  EXPECT_EQ(seen.n, 5);
  EXPECT_EQ(seen.by, caller);
  EXPECT_TRUE(alone);
}

TEST(RunOrdered, AFailureStopsTheRunAfterTheItemsBeforeIt) {
  int produced = 0;
  int emitted = 0;
  auto run = [&] {
    RunOrdered<Item, State>(
        4,
        [&](Item& item) {
          item.n = produced++;
          // Items 0 to 999 are accepted; the call that raises produced to 1001 ends the source.
          return produced <= 1000;
        },
        [&](Item& item, State&) {
          if (item.n == 300) throw std::runtime_error("boom");
        },
        [&](Item& item) { EXPECT_EQ(item.n, emitted++); });
  };
  EXPECT_THROW(run(), std::runtime_error);
  // Items 0 to 299 come out before the exception reaches the caller, and nothing after them, even
  // if another worker had finished a later one.
  EXPECT_EQ(emitted, 300);
}

}  // namespace
}  // namespace tsha::cmd
