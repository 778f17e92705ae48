// TSHA_BACKEND naming no path: every compression raises, and a call that
// raises changes nothing. Its own executable, so that no earlier test has
// made the choice of path in this process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "tsha_test/support.h"

namespace {

using tsha::TSHA;
using tsha::TSHAInspector;

struct Snapshot {
  std::vector<std::uint32_t> words;
  std::vector<std::uint8_t> buffer;
  explicit Snapshot(TSHA& s) {
    const std::uint32_t* state = TSHAInspector::State(s);
    const std::uint32_t* block = TSHAInspector::Block(s);
    words.assign(state, state + 5);
    words.insert(words.end(), block, block + 16);
    words.push_back(TSHAInspector::CountLo(s));
    words.push_back(TSHAInspector::CountHi(s));
    buffer.assign(TSHAInspector::Buffer(s), TSHAInspector::Buffer(s) + 64);
  }
  bool operator==(const Snapshot&) const = default;
};

TEST(BadBackend, AFailedUpdateOrFinishChangesNothing) {
  static char bogus[] = "TSHA_BACKEND=bogus";  // putenv keeps the string; Windows has no setenv
  ASSERT_EQ(::putenv(bogus), 0);
  const std::vector<std::uint8_t> bytes(200, 0x61);
  TSHA sha(nullptr);
  sha.Init();
  sha.Update(bytes.data(), 10);  // stays pending: nothing to compress yet
  const Snapshot before(sha);
  for (const std::uint32_t len : {54u, 64u, 200u}) {
    EXPECT_THROW(sha.Update(bytes.data(), len), tsha::Exception) << len << " bytes";
    EXPECT_TRUE(Snapshot(sha) == before) << "after an Update of " << len << " bytes";
  }
  EXPECT_THROW(sha.Finish(), tsha::Exception);
  EXPECT_TRUE(Snapshot(sha) == before) << "after Finish";
}

}  // namespace
