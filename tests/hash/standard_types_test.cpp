// The standard types a C++ caller holds bytes in, the one-shot functions and
// the lowercase hexadecimal text.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "tsha_test/support.h"

namespace {

using tsha::TSHA;
using tsha_test::Hex;

// Each container is handed to Update as it stands, without a cast.
TEST(StandardTypes, UpdateTakesContiguousBytesOfEveryByteType) {
  const std::string text = "The quick brown fox jumps over the lazy dog";
  const std::string expected = Hex(tsha_test::OracleSha1(text.data(), text.size()));
  const std::vector<std::uint8_t> asVector(text.begin(), text.end());
  std::array<std::byte, 43> asArray{};
  for (std::size_t i = 0; i < text.size(); ++i) asArray[i] = static_cast<std::byte>(text[i]);
  unsigned char asCArray[43];
  std::copy(text.begin(), text.end(), asCArray);
  const std::u8string asU8(text.begin(), text.end());

  const auto digestOf = [](const auto& Data) {
    TSHA sha(nullptr);
    sha.Init();
    sha.Update(Data);
    return Hex(sha.Finish());
  };
  EXPECT_EQ(digestOf(text), expected);
  EXPECT_EQ(digestOf(std::string_view(text)), expected);
  EXPECT_EQ(digestOf(asVector), expected);
  EXPECT_EQ(digestOf(std::span(asVector)), expected);  // span<uint8_t>, not const
  EXPECT_EQ(digestOf(asArray), expected);
  EXPECT_EQ(digestOf(asCArray), expected);
  EXPECT_EQ(digestOf(asU8), expected);
  EXPECT_EQ(digestOf(std::span<const char>(text)), expected);
}

// A string literal would bring its NUL along; it goes through HashString or
// a string_view instead, and does not compile as a range.
template <class T>
concept UpdatableWith = requires(TSHA& s, const T& v) {
  s.Update(v);
};
static_assert(!UpdatableWith<char[4]>);
static_assert(!UpdatableWith<std::vector<int>>);
static_assert(UpdatableWith<std::vector<std::uint8_t>>);
static_assert(UpdatableWith<std::uint8_t[4]>);

TEST(StandardTypes, HashStringTakesAViewWithoutItsSurroundings) {
  const std::string around = "xxabcxx";
  TSHA sha(nullptr);
  sha.Init();
  sha.HashString(std::string_view(around).substr(2, 3));
  EXPECT_EQ(Hex(sha.Finish()), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  // Bytes after a NUL count as much as any other.
  const std::string withNul("a\0b", 3);
  sha.Init();
  sha.HashString(withNul);
  EXPECT_EQ(Hex(sha.Finish()), Hex(tsha_test::OracleSha1(withNul.data(), 3)));
}

// SHA-1 vectors from FIPS 180-1, appendix A; SHA-0's from FIPS 180, appendix A.
TEST(StandardTypes, OneShotAndLowercaseHex) {
  EXPECT_EQ(tsha::ToHex(tsha::SHA1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(tsha::ToHex(tsha::SHA0("abc")), "0164b8a914cd2a5e74c4f7ff082c4d97f1edf880");
  const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  EXPECT_EQ(tsha::ToHex(tsha::SHA1(two)), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  EXPECT_EQ(tsha::ToHex(tsha::SHA0(std::vector<std::uint8_t>(two.begin(), two.end()))),
            "d2516ee1acfa5baf33dfc1c471e438449ef134c8");
  EXPECT_EQ(tsha::ToHex(tsha::SHA1(std::span<const std::byte>())),
            "da39a3ee5e6b4b0d3255bfef95601890afd80709");

  // The same digits as GetHashString, in the other case.
  TSHA sha(nullptr);
  sha.Init();
  sha.HashString("abc");
  sha.Finish();
  std::string upper = tsha::ToHex(sha.GetHashDigest());
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(upper, sha.GetHashString());
}

}  // namespace
