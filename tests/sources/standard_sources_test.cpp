// The sources in standard types: a file named by std::filesystem::path and a
// std::istream. Built for every system.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tsha/sha.h"
#include "tsha_test/support.h"
#include "tsha_test/temp_dir.h"

namespace {

using tsha::TSHA;
using tsha_test::Hex;

// A name outside ASCII goes through the path's own encoding (UTF-16 on
// Windows) and opens the same file as its UTF-8 spelling.
TEST(StandardSources, HashFileTakesAFilesystemPath) {
  const tsha_test::TempDir dir;
  const std::filesystem::path name =
      std::filesystem::path(dir.Path()) / std::filesystem::path(u8"\u03b1\u03b2-\u20ac.bin");
  std::ofstream(name, std::ios::binary) << "abc";
  TSHA sha(nullptr);
  sha.Init();
  sha.HashFile(name);
  EXPECT_EQ(Hex(sha.Finish()), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  // A literal, a std::string and a string_view name the file in UTF-8.
  const std::u8string utf8 = name.u8string();
  const std::string text(utf8.begin(), utf8.end());
  sha.Init();
  sha.HashFile(text.c_str());
  sha.HashFile(text);
  sha.HashFile(std::string_view(text));
  EXPECT_EQ(Hex(sha.Finish()), Hex(tsha_test::OracleSha1("abcabcabc", 9)));
  EXPECT_THROW(sha.HashFile(std::filesystem::path(dir.Path()) / "missing"), tsha::EFOpenError);
}

}  // namespace
