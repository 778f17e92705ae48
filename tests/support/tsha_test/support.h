// Small helpers shared by the test suites.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tsha/sha.h"

namespace tsha {

// White-box access for tests: the fields behind the public surface.
struct TSHAInspector {
  static std::uint32_t CountLo(const TSHA& s) { return s.FCountLo; }
  static std::uint32_t CountHi(const TSHA& s) { return s.FCountHi; }
  static void SetCount(TSHA& s, std::uint32_t hi, std::uint32_t lo) {
    s.FCountHi = hi;
    s.FCountLo = lo;
  }
  static const std::uint32_t* State(const TSHA& s) { return s.FState; }
  static std::uint32_t* Block(TSHA& s) { return s.FBlock; }
  static const std::uint8_t* Buffer(const TSHA& s) { return s.FBuffer; }
  static void Transform(TSHA& s) { s.Transform(); }
  static std::uint32_t Rol(std::uint32_t x, int n) { return TSHA::Rol(x, n); }
  static std::uint32_t Blk0(TSHA& s, int i) { return s.Blk0(i); }
  static std::uint32_t Blk(TSHA& s, int i) { return s.Blk(i); }
};

}  // namespace tsha

namespace tsha_test {

// Message lengths around the block and padding edges.
inline const std::vector<std::size_t> kEdgeLengths = {0,   1,   55,  56,  57,  63,   64,   65,
                                                      119, 120, 127, 128, 129, 1000, 2048, 4159};

inline std::string Hex(const tsha::TSHADigest& d, bool upper = true) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string s;
  for (const std::uint8_t b : d) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

inline std::vector<std::uint8_t> RandomBytes(std::mt19937_64& rng, std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

// One Init / Update / Finish over the whole message.
inline tsha::TSHADigest OneShot(const std::vector<std::uint8_t>& m, tsha::THashType type) {
  tsha::TSHA sha(nullptr);
  sha.SetHashType(type);
  sha.Init();
  sha.Update(m.data(), static_cast<std::uint32_t>(m.size()));
  return sha.Finish();
}

// SHA-1 by an oracle that shares nothing with tsha: OpenSSL's libcrypto, or
// the test model where the target has no libcrypto (s390x on Debian 12).
tsha::TSHADigest OracleSha1(const void* data, std::size_t size);
// "libcrypto" or "the test model".
const char* OracleName();

// Where the test data of the suite lives (set by CTest).
inline std::string DataDir() {
  const char* dir = std::getenv("TSHA_TEST_DATA");
  return dir != nullptr ? dir : ".";
}

}  // namespace tsha_test
