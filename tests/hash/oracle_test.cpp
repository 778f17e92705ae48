// SHA-1 against OpenSSL's libcrypto, on random messages of random lengths.
#include <gtest/gtest.h>

#include "tsha_test/support.h"

namespace {

TEST(Oracle, Sha1MatchesLibcryptoOnRandomMessages) {
  std::mt19937_64 rng(5);
  for (int trial = 0; trial < 300; ++trial) {
    const std::size_t len = trial < 200 ? rng() % 300 : rng() % 100000;
    const auto m = tsha_test::RandomBytes(rng, len);
    const auto expected = tsha_test::OracleSha1(m.data(), m.size());
    EXPECT_EQ(tsha_test::Hex(tsha_test::OneShot(m, tsha::htSHA1)), tsha_test::Hex(expected))
        << "length " << len;
  }
}

}  // namespace
