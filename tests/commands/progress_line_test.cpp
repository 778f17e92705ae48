// ProgressLine on its own: it fits every width, its fields keep their widths
// as the figures change, and it never claims to be done.
#include "progress_line.h"

#include <gtest/gtest.h>

#include <optional>

namespace tsha::cmd {
namespace {

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// Not cut inside a UTF-8 sequence: the trailing continuation bytes are as
// many as the last lead byte announces.
bool EndsWhole(const std::string& text) {
  std::size_t tail = 0;
  while (tail < text.size() &&
         (static_cast<unsigned char>(text[text.size() - 1 - tail]) & 0xc0) == 0x80)
    ++tail;
  if (tail == text.size()) return tail == 0;
  const auto lead = static_cast<unsigned char>(text[text.size() - 1 - tail]);
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
  return length == tail + 1;
}

TEST(ProgressLine, FitsEveryWidthWithoutTheLastColumn) {
  const std::vector<ProgressFigures> figures = {
      {0, std::nullopt, 0.5, ""},
      {123456789, 5 * kGiB, 3.0, ""},
      {5 * kGiB, 5 * kGiB, 9.0, ""},
      {7, std::nullopt, 12.0, "a rather long file name/that goes on and on.bin"},
      {7, 9 * kGiB, 12.0, "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt"},
  };
  for (const ProgressFigures& f : figures) {
    for (int columns = 0; columns <= 200; ++columns) {
      SCOPED_TRACE(columns);
      const std::string line = ProgressLine(f, columns);
      EXPECT_LT(static_cast<int>(line.size()), std::max(columns, 1));
      EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
      EXPECT_TRUE(EndsWhole(line)) << line;
    }
  }
}

TEST(ProgressLine, FieldsKeepTheirWidthAsUnitsChange) {
  for (const int columns : {30, 40, 60, 80, 132}) {
    SCOPED_TRACE(columns);
    std::optional<std::size_t> known, unknown;  // the first line's widths
    for (const std::uint64_t done : {std::uint64_t{0}, std::uint64_t{999}, std::uint64_t{1023},
                                     std::uint64_t{1024}, std::uint64_t{1048575}, 5 * kGiB - 1}) {
      const std::string withTotal = ProgressLine({done, 5 * kGiB, 2.5, ""}, columns);
      const std::string without = ProgressLine({done, std::nullopt, 2.5, ""}, columns);
      EXPECT_FALSE(withTotal.empty());
      if (!known) known = withTotal.size(), unknown = without.size();
      EXPECT_EQ(withTotal.size(), *known) << withTotal;
      EXPECT_EQ(without.size(), *unknown) << without;
    }
  }
}

TEST(ProgressLine, WhatEachWidthShows) {
  const ProgressFigures f{3 * kGiB / 2, 3 * kGiB, 2.0, ""};
  EXPECT_EQ(ProgressLine(f, 80),
            "[########         ]  50%     1.5 GiB of    3.0 GiB   768.0 MiB/s   0:00:02 left");
  EXPECT_EQ(ProgressLine(f, 62), " 50%     1.5 GiB of    3.0 GiB   768.0 MiB/s   0:00:02 left");
  EXPECT_EQ(ProgressLine(f, 56), " 50%     1.5 GiB   768.0 MiB/s   0:00:02 left");
  EXPECT_EQ(ProgressLine(f, 40), " 50%     1.5 GiB   768.0 MiB/s");
  EXPECT_EQ(ProgressLine(f, 17), " 50%     1.5 GiB");
  EXPECT_EQ(ProgressLine(f, 16), "");
  // Unknown total: no percentage, no time left.
  EXPECT_EQ(ProgressLine({1536, std::nullopt, 1.0, ""}, 80), "   1.5 KiB     1.5 KiB/s");
  // Everything read but the run not over: 99%, not 100%.
  EXPECT_EQ(ProgressLine({10, 10, 1.0, ""}, 20).substr(0, 4), " 99%");
  EXPECT_EQ(ProgressLine({0, 0, 1.0, ""}, 20).substr(0, 4), " 99%");
  // Waiting: the name in place of the rate and the time left, cut to fit.
  EXPECT_EQ(ProgressLine({1536, std::nullopt, 1.0, "standard input"}, 80),
            "   1.5 KiB  waiting for standard input");
  EXPECT_EQ(ProgressLine({1536, std::nullopt, 1.0, "standard input"}, 31),
            "   1.5 KiB  waiting for standa");
}

}  // namespace
}  // namespace tsha::cmd
