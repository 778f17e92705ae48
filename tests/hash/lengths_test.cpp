// Update's length in every integral type a caller has at hand: each hashes
// every byte it says, and a length that cannot be meant raises.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <ios>

#include "tsha_test/support.h"

namespace {

using tsha::TSHA;
using tsha_test::Hex;

template <class Length>
tsha::TSHADigest WithLength(const std::vector<std::uint8_t>& Data) {
  TSHA sha(nullptr);
  sha.Init();
  sha.Update(Data.data(), static_cast<Length>(Data.size()));
  return sha.Finish();
}

// The signed types are the ones that once fell to the 32-bit form unseen.
TEST(Lengths, EveryIntegralTypeHashesEveryByte) {
  std::mt19937_64 rng(26);
  for (const std::size_t len :
       {std::size_t{0}, std::size_t{3}, std::size_t{64}, std::size_t{127}}) {
    SCOPED_TRACE("length " + std::to_string(len));
    const auto data = tsha_test::RandomBytes(rng, len);
    const std::string expected = Hex(tsha_test::OracleSha1(data.data(), data.size()));
    EXPECT_EQ(Hex(WithLength<int>(data)), expected);
    EXPECT_EQ(Hex(WithLength<long>(data)), expected);
    EXPECT_EQ(Hex(WithLength<long long>(data)), expected);
    EXPECT_EQ(Hex(WithLength<off_t>(data)), expected);
    EXPECT_EQ(Hex(WithLength<std::streamsize>(data)), expected);
    EXPECT_EQ(Hex(WithLength<std::ptrdiff_t>(data)), expected);
    EXPECT_EQ(Hex(WithLength<unsigned short>(data)), expected);
    EXPECT_EQ(Hex(WithLength<std::size_t>(data)), expected);
    EXPECT_EQ(Hex(WithLength<unsigned long long>(data)), expected);
  }
}

template <class Length>
void ExpectRefused(Length Len, const std::string& Message) {
  const std::uint8_t byte = 0;
  TSHA sha(nullptr);
  sha.Init();
  sha.HashByte(1);
  try {
    sha.Update(&byte, Len);
    ADD_FAILURE() << "nothing raised for " << Len;
  } catch (const tsha::Exception& e) {
    EXPECT_EQ(e.Message(), Message);
  }
  // Nothing was absorbed: the message goes on as if the call had not been made.
  EXPECT_EQ(tsha::TSHAInspector::CountLo(sha), 8u);
}

TEST(Lengths, NegativeLengthRaisesAndAbsorbsNothing) {
  ExpectRefused(-1, "TSHA.Update: length -1 is negative");
  ExpectRefused(static_cast<off_t>(-4096), "TSHA.Update: length -4096 is negative");
  ExpectRefused(std::numeric_limits<long long>::min(),
                "TSHA.Update: length -9223372036854775808 is negative");
  ExpectRefused(static_cast<signed char>(-2), "TSHA.Update: length -2 is negative");
}

TEST(Lengths, LengthPastTheAddressSpaceRaises) {
  if (sizeof(std::size_t) >= 8) GTEST_SKIP() << "every 64-bit length is addressable here";
  ExpectRefused(std::uint64_t{1} << 32,
                "TSHA.Update: length 4294967296 is more than this process can address");
  ExpectRefused((4LL << 30) + 3,
                "TSHA.Update: length 4294967299 is more than this process can address");
}

}  // namespace
