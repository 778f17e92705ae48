// Separate instances on separate threads share nothing: run under the tsan
// preset this also proves the one-time choice of compression path is race-free.
#include <gtest/gtest.h>

#include <thread>

#include "tsha/hash_many.h"
#include "tsha_test/support.h"

namespace {

TEST(Threads, SeparateInstancesHashConcurrently) {
  constexpr int kThreads = 8;
  std::mt19937_64 rng(6);
  std::vector<std::vector<std::uint8_t>> messages;
  std::vector<std::string> expected;
  for (int t = 0; t < kThreads; ++t) {
    // Lengths run from 10000 bytes for thread 0 to 16839 for thread 7, so a digest that lands in
    // another thread's slot fails the comparison.
    messages.push_back(tsha_test::RandomBytes(rng, 10000 + 977 * t));
    expected.push_back(
        tsha_test::Hex(tsha_test::OracleSha1(messages[t].data(), messages[t].size())));
  }
  // Sized before any thread starts, so each thread assigns its own element and the vector never
  // reallocates under the others.
  std::vector<std::string> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index is captured by value because the loop goes on changing it while the threads run;
    // everything else outlives them through the joins below.
    threads.emplace_back([&, t] {
      tsha::TSHA sha(nullptr);
      for (int round = 0; round < 20; ++round) {
        sha.Init();
        // A piece of 1000 bytes is 15 blocks of 64 and 40 bytes over, so rounds keep crossing
        // block edges with a partly filled buffer. The last piece is shorter when the length is no
        // multiple of 1000, as 839 bytes for thread 7.
        for (std::size_t pos = 0; pos < messages[t].size(); pos += 1000)
          sha.Update(messages[t].data() + pos, static_cast<std::uint32_t>(std::min<std::size_t>(
                                                   1000, messages[t].size() - pos)));
        sha.Finish();
      }
      got[t] = sha.GetHashString();
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(got[t], expected[t]) << "thread " << t;
}

// HashMany keeps nothing between calls: threads may call it at once over the
// same messages, each into digests of its own.
TEST(Threads, HashManyIsCalledFromManyThreadsAtOnce) {
  constexpr int kThreads = 6;
  std::mt19937_64 rng(7);
  std::vector<std::vector<std::uint8_t>> messages;
  std::vector<std::span<const std::byte>> spans;
  for (int m = 0; m < 11; ++m) messages.push_back(tsha_test::RandomBytes(rng, 100 + 613 * m));
  // The spans point into the buffers of messages, which must not be changed or resized from here
  // on. Binding by reference matters: a span over a loop copy would dangle.
  for (const auto& m : messages) spans.push_back(std::as_bytes(std::span(m)));
  std::vector<std::vector<tsha::TSHADigest>> got(kThreads,
                                                 std::vector<tsha::TSHADigest>(spans.size()));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) tsha::HashMany(tsha::htSHA1, spans, got[t]);
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t)
    for (std::size_t m = 0; m < messages.size(); ++m)
      EXPECT_EQ(tsha_test::Hex(got[t][m]),
                tsha_test::Hex(tsha_test::OracleSha1(messages[m].data(), messages[m].size())))
          << "thread " << t << ", message " << m;
}

}  // namespace
