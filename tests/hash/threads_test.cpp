// Separate instances on separate threads share nothing: run under the tsan
// preset this also proves the one-time choice of compression path is race-free.
#include <gtest/gtest.h>

#include <thread>

#include "tsha_test/support.h"

namespace {

TEST(Threads, SeparateInstancesHashConcurrently) {
  constexpr int kThreads = 8;
  std::mt19937_64 rng(6);
  std::vector<std::vector<std::uint8_t>> messages;
  std::vector<std::string> expected;
  for (int t = 0; t < kThreads; ++t) {
    messages.push_back(tsha_test::RandomBytes(rng, 10000 + 977 * t));
    expected.push_back(
        tsha_test::Hex(tsha_test::OracleSha1(messages[t].data(), messages[t].size())));
  }
  std::vector<std::string> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      tsha::TSHA sha(nullptr);
      for (int round = 0; round < 20; ++round) {
        sha.Init();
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

}  // namespace
