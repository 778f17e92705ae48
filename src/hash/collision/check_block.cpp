// The recomputation: from the state both blocks of an attack share after T
// steps, rebuild the partner block's computation backwards to its input and
// forwards to its output, and compare the two with this block's.
#include <bit>
#include <cstring>

#include "../constants.h"
#include "detect.h"
#include "tables.h"

namespace tsha::detail::collision {
namespace {

using State5 = std::uint32_t[5];

std::uint32_t F(int t, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  if (t < 20) return (b & c) | (~b & d);
  if (t < 40 || t >= 60) return b ^ c ^ d;
  return (b & c) | (b & d) | (c & d);
}

std::uint32_t K(int t) {
  return kRoundConstants[t / 20];
}

// S_t to S_{t+1}.
void Forward(std::uint32_t* s, int t, const std::uint32_t* W) {
  const std::uint32_t a = std::rotl(s[0], 5) + F(t, s[1], s[2], s[3]) + s[4] + K(t) + W[t];
  s[4] = s[3];
  s[3] = s[2];
  s[2] = std::rotl(s[1], 30);
  s[1] = s[0];
  s[0] = a;
}

// S_{t+1} to S_t.
void Inverse(std::uint32_t* s, int t, const std::uint32_t* W) {
  const std::uint32_t a = s[1];
  const std::uint32_t b = std::rotr(s[2], 30);
  const std::uint32_t c = s[3];
  const std::uint32_t d = s[4];
  s[4] = s[0] - std::rotl(a, 5) - F(t, b, c, d) - K(t) - W[t];
  s[0] = a;
  s[1] = b;
  s[2] = c;
  s[3] = d;
}

void Expand(const std::uint8_t* Block, std::uint32_t* W) {
  for (int t = 0; t < 16; ++t)
    W[t] = std::uint32_t{Block[4 * t]} << 24 | std::uint32_t{Block[4 * t + 1]} << 16 |
           std::uint32_t{Block[4 * t + 2]} << 8 | Block[4 * t + 3];
  for (int t = 16; t < 80; ++t) W[t] = std::rotl(W[t - 3] ^ W[t - 8] ^ W[t - 14] ^ W[t - 16], 1);
}

// H + S_80 into Out, saving S_58 and S_65 on the way.
void Compress(const std::uint32_t* H, const std::uint32_t* W, std::uint32_t* S58,
              std::uint32_t* S65, std::uint32_t* Out) {
  State5 s;
  std::memcpy(s, H, sizeof s);
  for (int t = 0; t < 80; ++t) {
    if (t == 58) std::memcpy(S58, s, sizeof s);
    if (t == 65) std::memcpy(S65, s, sizeof s);
    Forward(s, t, W);
  }
  for (int k = 0; k < 5; ++k) Out[k] = H[k] + s[k];
}

bool Same(const std::uint32_t* x, const std::uint32_t* y) {
  return std::memcmp(x, y, 5 * sizeof *x) == 0;
}

}  // namespace

bool CheckBlock(std::uint32_t State[5], const std::uint8_t* Block, std::uint32_t Mask,
                bool ReducedRound, bool SafeHash) {
  std::uint32_t W[80];
  Expand(Block, W);
  State5 s58, s65, out;
  Compress(State, W, s58, s65, out);
  bool hit = false;
  for (; Mask != 0 && !hit; Mask &= Mask - 1) {
    const DisturbanceVector& dv = kVectors[std::countr_zero(Mask)];
    std::uint32_t partner[80];
    for (int t = 0; t < 80; ++t) partner[t] = W[t] ^ dv.Dm[t];
    const int T = dv.TestStep;
    State5 in, last;
    std::memcpy(in, T == 58 ? s58 : s65, sizeof in);
    std::memcpy(last, in, sizeof last);
    for (int t = T - 1; t >= 0; --t) Inverse(in, t, partner);
    for (int t = T; t < 80; ++t) Forward(last, t, partner);
    State5 partnerOut;
    for (int k = 0; k < 5; ++k) partnerOut[k] = in[k] + last[k];
    hit = Same(partnerOut, out) || (ReducedRound && Same(in, State));
  }
  if (hit && SafeHash) {
    State5 unused58, unused65;
    for (int round = 0; round < 2; ++round) {
      State5 again;
      Compress(out, W, unused58, unused65, again);
      std::memcpy(out, again, sizeof out);
    }
  }
  std::memcpy(State, out, sizeof out);
  return hit;
}

}  // namespace tsha::detail::collision
