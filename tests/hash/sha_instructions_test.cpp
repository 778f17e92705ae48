// The four SHA-1 instructions on known answers from an independent x86
// emulator. Built twice into path_tests: over the real instructions (run
// where the CPU, or QEMU, has them) and over the model that the test build
// of the SHA-extension path runs on.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "cpu_features.h"
#include "shani_ops.h"

#if defined(TSHA_SHANI_EMULATED)
#define TSHA_SHA_OPS ShaInstructionModel
#else
#define TSHA_SHA_OPS ShaInstructions
#endif

namespace {

using namespace tsha::detail;
using Lanes4 = std::array<std::uint32_t, 4>;  // lane 0 (bits 31:0) first, as in memory

__m128i Load(const Lanes4& v) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(v.data()));
}

Lanes4 Store(__m128i x) {
  Lanes4 v;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(v.data()), x);
  return v;
}

const Lanes4 kDst = {0x01234567u, 0x89abcdefu, 0xfedcba98u, 0x76543210u};
const Lanes4 kSrc = {0x0f1e2d3cu, 0x4b5a6978u, 0x8796a5b4u, 0xc3d2e1f0u};

class TSHA_SHA_OPS : public ::testing::Test {
 protected:
  void SetUp() override {
#if !defined(TSHA_SHANI_EMULATED)
    if (!Cpu().Sha) GTEST_SKIP() << "this CPU has no SHA extensions";
#endif
  }
};

TEST_F(TSHA_SHA_OPS, Sha1Rnds4EachFunction) {
  EXPECT_EQ(Store(Sha1Rnds4<0>(Load(kDst), Load(kSrc))),
            (Lanes4{0x9ca1dae1u, 0x7cfa715cu, 0xca766be2u, 0x94db1ab9u}));
  EXPECT_EQ(Store(Sha1Rnds4<1>(Load(kDst), Load(kSrc))),
            (Lanes4{0xdce1d06bu, 0xca313780u, 0xae2146fau, 0x6b8829c4u}));
  EXPECT_EQ(Store(Sha1Rnds4<2>(Load(kDst), Load(kSrc))),
            (Lanes4{0x69c82bb2u, 0x4ee8abf4u, 0x182d1ceeu, 0x1d14e611u}));
  EXPECT_EQ(Store(Sha1Rnds4<3>(Load(kDst), Load(kSrc))),
            (Lanes4{0x33c405f9u, 0xfd5a1eb8u, 0x39aa8b81u, 0x29c3017du}));
}

TEST_F(TSHA_SHA_OPS, Sha1NexteSha1Msg1Sha1Msg2) {
  EXPECT_EQ(Store(Sha1Nexte(Load(kDst), Load(kSrc))),
            (Lanes4{0x0f1e2d3cu, 0x4b5a6978u, 0x8796a5b4u, 0xe167ee74u}));
  EXPECT_EQ(Store(Sha1Msg2(Load(kDst), Load(kSrc))),
            (Lanes4{0xc54cd45du, 0x0d6bc1a7u, 0x6b0da7c1u, 0xe3852f49u}));
  EXPECT_EQ(Store(Sha1Msg1(Load({0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u}),
                           Load({0xaaaaaaaau, 0xbbbbbbbbu, 0xccccccccu, 0xddddddddu}))),
            (Lanes4{0xddddddddu, 0xffffffffu, 0x22222222u, 0x66666666u}));
}

}  // namespace
