// A second, deliberately plain model of both variants, written from the FIPS
// 180 and 180-1 texts: the full 80-word schedule and five shifted variables.
// It shares no code with the library, so the two can check each other.
#pragma once

#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tsha/sha.h"

namespace tsha_test {

// Compresses one 64-byte block into h; w receives the whole schedule.
inline void ModelCompress(std::uint32_t h[5], const std::uint8_t* block, bool sha1,
                          std::uint32_t w[80]) {
  for (int t = 0; t < 16; ++t) {
    const std::uint8_t* p = block + 4 * t;
    w[t] = std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
  }
  for (int t = 16; t < 80; ++t) {
    const std::uint32_t x = w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16];
    w[t] = sha1 ? std::rotl(x, 1) : x;
  }
  std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
  for (int t = 0; t < 80; ++t) {
    std::uint32_t f, k;
    if (t < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (t < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (t < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    const std::uint32_t temp = std::rotl(a, 5) + f + e + w[t] + k;
    e = d;
    d = c;
    c = std::rotl(b, 30);
    b = a;
    a = temp;
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
}

inline tsha::TSHADigest ModelDigestOf(const std::uint32_t h[5]) {
  tsha::TSHADigest out;
  for (int k = 0; k < 20; ++k) out[k] = static_cast<std::uint8_t>(h[k / 4] >> (24 - 8 * (k % 4)));
  return out;
}

// Sha1ForBlock(k) says whether block k (counted from 0, padding included) is
// compressed with the SHA-1 schedule.
inline tsha::TSHADigest ModelDigest(const std::vector<std::uint8_t>& message,
                                    const std::function<bool(std::size_t)>& Sha1ForBlock) {
  std::vector<std::uint8_t> m = message;
  const std::uint64_t bits = static_cast<std::uint64_t>(message.size()) * 8;
  m.push_back(0x80);
  while (m.size() % 64 != 56) m.push_back(0);
  for (int k = 7; k >= 0; --k) m.push_back(static_cast<std::uint8_t>(bits >> (8 * k)));

  std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  std::uint32_t w[80];
  for (std::size_t block = 0; block * 64 < m.size(); ++block)
    ModelCompress(h, &m[block * 64], Sha1ForBlock(block), w);
  return ModelDigestOf(h);
}

inline tsha::TSHADigest ModelDigest(const std::vector<std::uint8_t>& message,
                                    tsha::THashType type) {
  return ModelDigest(message, [type](std::size_t) { return type == tsha::htSHA1; });
}

}  // namespace tsha_test
