// The sources in standard types: a file named by std::filesystem::path and a
// std::istream. Built for every system.
#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <streambuf>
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

// A stream buffer that hands out Data a few bytes at a time and raises once
// FailAt bytes are out.
class FailingBuffer : public std::streambuf {
 public:
  FailingBuffer(std::string Data, std::size_t FailAt) : FData(std::move(Data)), FFailAt(FailAt) {}

 protected:
  int_type underflow() override {
    if (FPos >= FFailAt) throw std::runtime_error("medium gone");
    if (FPos >= FData.size()) return traits_type::eof();
    const std::size_t n = std::min<std::size_t>({7, FData.size() - FPos, FFailAt - FPos});
    setg(&FData[FPos], &FData[FPos], &FData[FPos] + n);
    FPos += n;
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::string FData;
  std::size_t FFailAt;
  std::size_t FPos = 0;
};

std::string Text(std::size_t Size) {
  std::string s(Size, '\0');
  for (std::size_t i = 0; i < Size; ++i) s[i] = static_cast<char>(i * 131 + 7);
  return s;
}

TEST(StandardSources, HashStreamReadsAnIstreamFromItsPositionToItsEnd) {
  const std::string data = Text(5000);
  for (const auto mask : {std::ios::goodbit, std::ios::eofbit | std::ios::failbit}) {
    SCOPED_TRACE("exceptions " + std::to_string(mask));
    std::istringstream in(data);
    in.exceptions(mask);  // an end that raises is still the end
    in.seekg(10);
    TSHA sha(nullptr);
    sha.Init();
    sha.HashStream(in);
    EXPECT_EQ(in.rdstate(), std::ios::eofbit | std::ios::failbit);
    EXPECT_EQ(Hex(sha.Finish()), Hex(tsha_test::OracleSha1(data.data() + 10, data.size() - 10)));
  }
  const tsha_test::TempDir dir;
  const std::string path = dir.Write("f.bin", data);
  std::ifstream file(path, std::ios::binary);
  TSHA sha(nullptr);
  sha.Init();
  sha.HashStream(file);
  EXPECT_EQ(Hex(sha.Finish()), Hex(tsha_test::OracleSha1(data.data(), data.size())));
}

// Each failure is an "Invalid Stream Object" with its cause nested, and the
// bytes read before it stay absorbed.
TEST(StandardSources, IstreamFailuresAreInvalidStreamObjectsWithTheCause) {
  const std::string data = Text(5000);
  const struct {
    const char* Name;
    std::ios::iostate Mask;
    bool FailedBefore;
    std::string Cause;
    std::size_t Absorbed;
  } cases[] = {
      {"failed before", std::ios::goodbit, true, "the stream has failed before HashStream", 0},
      {"raising buffer", std::ios::goodbit, false, "reading the stream failed", 4096},
      {"raising buffer, badbit raises", std::ios::badbit, false, "medium gone", 4096},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    FailingBuffer buffer(data, 4100);
    std::istream in(&buffer);
    if (c.FailedBefore) in.setstate(std::ios::failbit);
    in.exceptions(c.Mask);
    TSHA sha(nullptr);
    sha.Init();
    try {
      sha.HashStream(in);
      ADD_FAILURE() << "nothing raised";
    } catch (const tsha::Exception& e) {
      EXPECT_STREQ(e.what(), "Invalid Stream Object");
      try {
        std::rethrow_if_nested(e);
        ADD_FAILURE() << "no cause nested";
      } catch (const std::exception& cause) {
        EXPECT_NE(std::string(cause.what()).find(c.Cause), std::string::npos) << cause.what();
      }
    }
    EXPECT_EQ(Hex(sha.Finish()), Hex(tsha_test::OracleSha1(data.data(), c.Absorbed)));
  }
}

}  // namespace
