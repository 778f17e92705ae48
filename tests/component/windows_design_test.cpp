// tsha-design.exe run as a child process: every path it opens or writes
// taken in full from UTF-16 arguments, and named right in what it prints.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tsha_test/child_process_win32.h"
#include "tsha_test/temp_dir.h"

namespace {

using tsha_test::Wide;

std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(Wide(utf8));
}

std::string ReadAll(const std::string& utf8) {
  std::ifstream in(PathOf(utf8), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

tsha_test::ChildResult RunDesign(const std::string& dir, const std::vector<std::string>& args) {
  return tsha_test::RunChild(TSHA_DESIGN_PATH, dir, args);
}

const std::string kText = "object SHA1: TSHA\n  Tag = 5\n  HashType = htSHA\nend\n";
const std::string kShown = "SHA1: TSHA\n  Tag = 5\n  HashType = htSHA\n";

// ASCII, then Greek and a character outside the BMP, which no ANSI code page holds.
const char* const kNames[] = {"form", "\xCF\x86\xCF\x8C\xCF\x81\xCE\xBC\xCE\xB1_\xF0\x9F\x98\x80"};

TEST(WindowsDesign, FormsRoundTripThroughAnyFileName) {
  for (const std::string name : kNames) {
    tsha_test::TempDir dir;
    const std::string bin = dir.Path(name + ".bin"), txt = dir.Path(name + ".txt");
    auto r =
        RunDesign(dir.Path(), {"new", "TSHA", "SHA1", "Tag=5", "HashType=htSHA", "--binary", bin});
    ASSERT_EQ(r.status, 0u) << name << ": " << r.err;
    const std::string binary = ReadAll(bin);
    ASSERT_EQ(binary.substr(0, 4), "TPF0") << name;

    r = RunDesign(dir.Path(), {"convert", bin, txt, "--to", "text"});
    ASSERT_EQ(r.status, 0u) << name << ": " << r.err;
    EXPECT_EQ(ReadAll(txt), kText) << name;
    for (const std::string& form : {bin, txt}) {
      r = RunDesign(dir.Path(), {"show", form});
      EXPECT_EQ(r.status, 0u) << form << ": " << r.err;
      EXPECT_EQ(r.out, kShown) << form;
    }
    // A binary form on standard output is the file's bytes, no CR LF.
    r = RunDesign(dir.Path(), {"convert", txt, "-", "--to", "binary"});
    EXPECT_EQ(r.status, 0u) << name << ": " << r.err;
    EXPECT_EQ(r.out, binary) << name;

    const std::string missing = dir.Path(name + ".missing");
    r = RunDesign(dir.Path(), {"show", missing});
    EXPECT_EQ(r.status, 1u) << name;
    EXPECT_EQ(r.err.rfind("tsha-design: " + missing + ": cannot open: ", 0), 0u) << r.err;
  }
}

TEST(WindowsDesign, PackageAndBitmapThroughAnyFileName) {
  const std::string image = ReadAll(TSHA_SOURCE_BITMAP);
  ASSERT_FALSE(image.empty());
  for (const std::string name : kNames) {
    tsha_test::TempDir dir;
    const std::string package = dir.Path(name + ".dll"), bmp = dir.Path(name + ".bmp");
    std::filesystem::copy_file(TSHA_PACKAGE_PATH, PathOf(package));
    auto r = RunDesign(dir.Path(), {"package", package});
    EXPECT_EQ(r.status, 0u) << name << ": " << r.err;
    EXPECT_EQ(r.out.rfind("Package:     " + package + "\n", 0), 0u) << r.out;

    r = RunDesign(dir.Path(), {"bitmap", package, "TSHA", bmp});
    EXPECT_EQ(r.status, 0u) << name << ": " << r.err;
    EXPECT_TRUE(ReadAll(bmp) == image) << name;  // no dump of a whole image
  }
}

}  // namespace
