// The ARMv8 SHA1 instructions against known answers that a model of the Arm
// manual's pseudocode wrote (vectors/arm_sha1_model.py), independently of the
// compression path that uses them.
#include <arm_neon.h>
#include <asm/hwcap.h>
#include <gtest/gtest.h>
#include <sys/auxv.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tsha_test/support.h"

namespace {

// A missing or unreadable word puts the stream in its failed state and leaves the words after it
// 0. The caller therefore tests the stream once, after its last call.
std::vector<std::uint32_t> Words(std::istringstream& in, int n) {
  std::vector<std::uint32_t> w(n);
  for (auto& x : w) in >> std::hex >> x;
  return w;
}

uint32x4_t Vec(const std::vector<std::uint32_t>& w, std::size_t at) {
  return vld1q_u32(w.data() + at);
}

std::vector<std::uint32_t> Lanes(uint32x4_t v) {
  std::vector<std::uint32_t> w(4);
  vst1q_u32(w.data(), v);
  return w;
}

// The instruction named by Name applied to Operands, as lanes.
std::vector<std::uint32_t> Execute(const std::string& Name, const std::vector<std::uint32_t>& Op) {
  // Op is flat: four words of the first vector, one scalar, four words of the second, hence
  // offsets 0, 4 and 5 and the 9 words listed in shapes.
  if (Name == "sha1c") return Lanes(vsha1cq_u32(Vec(Op, 0), Op[4], Vec(Op, 5)));
  if (Name == "sha1p") return Lanes(vsha1pq_u32(Vec(Op, 0), Op[4], Vec(Op, 5)));
  if (Name == "sha1m") return Lanes(vsha1mq_u32(Vec(Op, 0), Op[4], Vec(Op, 5)));
  if (Name == "sha1h") return {vsha1h_u32(Op[0])};
  if (Name == "sha1su0") return Lanes(vsha1su0q_u32(Vec(Op, 0), Vec(Op, 4), Vec(Op, 8)));
  // A name not matched above ends here as sha1su1, so the caller must have checked it first.
  return Lanes(vsha1su1q_u32(Vec(Op, 0), Vec(Op, 4)));
}

TEST(ArmSha1Instructions, MatchTheManualsPseudocode) {
  if ((::getauxval(AT_HWCAP) & HWCAP_SHA1) == 0)
    GTEST_SKIP() << "this CPU has no SHA1 instructions";
  const std::vector<std::pair<std::string, int>> shapes = {
      {"sha1c", 9}, {"sha1p", 9}, {"sha1m", 9}, {"sha1h", 1}, {"sha1su0", 12}, {"sha1su1", 8}};
  std::ifstream in(tsha_test::DataDir() + "/vectors/arm_sha1_instructions.txt");
  ASSERT_TRUE(in) << "no known answers";
  int checked = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, equals;
    fields >> name;
    int operands = -1;
    // An unknown name leaves operands at -1, and the assertion stops the test before Words could
    // turn that into a huge vector size.
    for (const auto& [known, count] : shapes)
      if (name == known) operands = count;
    ASSERT_GE(operands, 0) << "unknown instruction in: " << line;
    const auto op = Words(fields, operands);
    fields >> equals;
    const auto expected = Words(fields, name == "sha1h" ? 1 : 4);
    ASSERT_TRUE(fields && equals == "=") << "malformed line: " << line;
    EXPECT_EQ(Execute(name, op), expected) << line;
    ++checked;
  }
  // The exact count keeps a shortened or emptied answer file from passing with fewer checks.
  EXPECT_EQ(checked, 50);
}

}  // namespace
