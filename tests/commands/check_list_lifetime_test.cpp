// A check run that fails with an exception closes its list all the same.
// Its own executable: TSHA_BACKEND must be read by no earlier test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "check_mode.h"
#include "tsha_test/temp_dir.h"

namespace {

std::size_t OpenDescriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++n;
  return n;
}

TEST(CheckListLifetime, AListIsClosedWhenTheRunThrows) {
  // Every compression now raises: hashing the listed file throws out of the run.
  ASSERT_EQ(::setenv("TSHA_BACKEND", "bogus", 1), 0);
  const tsha_test::TempDir dir("tsha-list");
  const std::string data = dir.Write("data", std::string(1000, 'x'));
  const std::string list =
      dir.Write("list", "0000000000000000000000000000000000000000  " + data + "\n");
  tsha::cmd::Options options;
  options.check = true;
  options.jobs = 1;
  options.files = {list};
  tsha::cmd::ProgressBar bar(false, [](const std::atomic<bool>&) { return std::uint64_t{0}; });
  tsha::cmd::Console console(bar);
  const tsha::cmd::RunContext run{options, console, bar, 1};

  const std::size_t before = OpenDescriptors();
  EXPECT_THROW(tsha::cmd::CheckFiles(run), tsha::Exception);
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
