// The system's error texts, as the streams and the commands report them,
// from several threads at once (std::strerror may share one buffer).
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "tsha/platform/sysutils.h"

namespace {

TEST(SysErrorMessage, GivesTheSystemsTextOnEveryThread) {
  const std::vector<std::pair<int, std::string>> cases = {
      {ENOENT, "No such file or directory"},
      {EIO, "Input/output error"},
      {EISDIR, "Is a directory"},
      {123456, "Unknown error 123456"},
  };
  std::vector<std::thread> threads;
  std::vector<std::string> failures(8);
  for (std::size_t t = 0; t < failures.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 1000; ++round) {
        const auto& [code, text] = cases[(t + round) % cases.size()];
        if (const std::string got = tsha::SysErrorMessage(code); got != text)
          failures[t] = std::to_string(code) + " gave \"" + got + "\"";
      }
    });
  }
  for (auto& th : threads) th.join();
  for (const std::string& f : failures) EXPECT_EQ(f, "");
}

}  // namespace
