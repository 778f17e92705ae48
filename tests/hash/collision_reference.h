// A plain collision detector for the tests, written straight from the method:
// every disturbance vector at every block, no filter, the tables read from
// their TSV files at run time. It shares no code with the library's detector.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tsha/collision.h"

namespace collision_ref {

// Dm is the xor difference of each of the 80 expanded words. T is the index of the state that the
// block's run and the altered run are taken to share.
struct Vector {
  std::string Name;
  int T = 0;
  std::uint32_t Dm[80] = {};
};

struct Condition {
  int Dv, I, A, J, B, Xor;
};

struct Tables {
  std::vector<Vector> Vectors;
  std::vector<Condition> Conditions;
};

// The first line that is neither empty nor a comment is the header and is dropped. Cells are not
// counted here; Load reads them with at(), so a short row throws.
inline std::vector<std::vector<std::string>> Rows(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (header) {
      header = false;
      continue;
    }
    std::vector<std::string> cells;
    std::istringstream s(line);
    for (std::string cell; std::getline(s, cell, '\t');) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

inline const Tables& Load() {
  static const Tables tables = [] {
    Tables t;
    const std::string dir = TSHA_COLLISION_TABLES;
    for (const auto& r : Rows(dir + "/dvs.tsv")) {
      Vector v;
      v.Name = r.at(0);
      // The name is in column 0, T in column 4 and the 80 hexadecimal words in columns 7 to 86.
      v.T = std::stoi(r.at(4));
      for (int k = 0; k < 80; ++k)
        v.Dm[k] = static_cast<std::uint32_t>(std::stoul(r.at(7 + k), nullptr, 16));
      t.Vectors.push_back(v);
    }
    // Must follow the vectors, because each condition names its vector and is stored with that
    // vector's index.
    for (const auto& r : Rows(dir + "/ubc_conditions.tsv")) {
      int dv = -1;
      for (std::size_t k = 0; k < t.Vectors.size(); ++k)
        if (t.Vectors[k].Name == r.at(0)) dv = static_cast<int>(k);
      t.Conditions.push_back({dv, std::stoi(r.at(1)), std::stoi(r.at(2)), std::stoi(r.at(3)),
                              std::stoi(r.at(4)), std::stoi(r.at(5))});
    }
    return t;
  }();
  return tables;
}

using State = std::array<std::uint32_t, 5>;

inline void Expand(const std::uint8_t* block, std::uint32_t* W) {
  for (int t = 0; t < 16; ++t)
    W[t] = std::uint32_t{block[4 * t]} << 24 | std::uint32_t{block[4 * t + 1]} << 16 |
           std::uint32_t{block[4 * t + 2]} << 8 | block[4 * t + 3];
  for (int t = 16; t < 80; ++t) W[t] = std::rotl(W[t - 3] ^ W[t - 8] ^ W[t - 14] ^ W[t - 16], 1);
}

inline std::uint32_t F(int t, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  if (t < 20) return (b & c) | (~b & d);
  if (t < 40) return b ^ c ^ d;
  if (t < 60) return (b & c) | (b & d) | (c & d);
  return b ^ c ^ d;
}

inline std::uint32_t K(int t) {
  constexpr std::uint32_t k[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};
  return k[t / 20];
}

inline State Step(const State& s, int t, const std::uint32_t* W) {
  return {std::rotl(s[0], 5) + F(t, s[1], s[2], s[3]) + s[4] + K(t) + W[t], s[0],
          std::rotl(s[1], 30), s[2], s[3]};
}

// Undoes Step exactly. Step only moves or rotates four of the five words, so those are taken back
// first; the fifth is then n[0] less the other terms, modulo 2^32.
inline State Unstep(const State& n, int t, const std::uint32_t* W) {
  State s{n[1], std::rotr(n[2], 30), n[3], n[4], 0};
  s[4] = n[0] - std::rotl(s[0], 5) - F(t, s[1], s[2], s[3]) - K(t) - W[t];
  return s;
}

inline State Add(const State& x, const State& y) {
  return {x[0] + y[0], x[1] + y[1], x[2] + y[2], x[3] + y[3], x[4] + y[4]};
}

// Every state S_0..S_80 of one compression.
inline std::array<State, 81> Run(const State& h, const std::uint32_t* W) {
  // s[t] is the state before step t, so s[80] is the one after the last step.
  std::array<State, 81> s;
  s[0] = h;
  for (int t = 0; t < 80; ++t) s[t + 1] = Step(s[t], t, W);
  return s;
}

// The vectors whose every bit condition holds on the block's expanded words.
inline std::uint32_t ConditionsMask(const std::uint8_t* block) {
  std::uint32_t W[80];
  Expand(block, W);
  // One failed condition is enough to rule its vector out, so failures are collected and the
  // complement is returned.
  std::uint32_t failed = 0;
  for (const Condition& c : Load().Conditions)
    if ((((W[c.I] >> c.A) ^ (W[c.J] >> c.B)) & 1) != static_cast<std::uint32_t>(c.Xor))
      failed |= 1u << c.Dv;
  return ~failed;
}

struct Result {
  tsha::TSHADigest Digest;
  std::uint64_t First = tsha::TCollisionDetector::kNoBlock;
};

inline Result Detect(const std::vector<std::uint8_t>& message, bool safe, bool reduced) {
  std::vector<std::uint8_t> m = message;
  const std::uint64_t bits = std::uint64_t{m.size()} * 8;
  // Padding is part of the message searched. A 3-byte message gets 0x80, 52 zeros and 8 length
  // bytes, one block in all; a 56-byte message no longer fits and becomes two blocks.
  m.push_back(0x80);
  while (m.size() % 64 != 56) m.push_back(0);
  for (int k = 7; k >= 0; --k) m.push_back(static_cast<std::uint8_t>(bits >> (8 * k)));
  State h = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  Result r;
  for (std::size_t b = 0; b < m.size() / 64; ++b) {
    std::uint32_t W[80];
    Expand(m.data() + 64 * b, W);
    const auto s = Run(h, W);
    State out = Add(h, s[80]);
    for (const Vector& v : Load().Vectors) {
      std::uint32_t P[80];
      for (int t = 0; t < 80; ++t) P[t] = W[t] ^ v.Dm[t];
      State in = s[v.T];
      // From the shared state s[T], T steps are undone and 80 - T steps made with the altered
      // words, giving the chaining value the other block would start from and its last state.
      for (int t = v.T - 1; t >= 0; --t) in = Unstep(in, t, P);
      State last = s[v.T];
      for (int t = v.T; t < 80; ++t) last = Step(last, t, P);
      // The first test finds another block with the same output chaining value. The reduced test
      // also accepts an altered run that starts from this block's own chaining value, whatever its
      // output.
      if (Add(in, last) == out || (reduced && in == h)) {
        if (r.First == tsha::TCollisionDetector::kNoBlock) r.First = b;
        if (safe) {
          // Compresses the same block twice more, each time from the value just made, so the
          // digest departs from plain SHA-1.
          out = Add(out, Run(out, W)[80]);
          out = Add(out, Run(out, W)[80]);
        }
        // One hit settles the block. In safe mode out has also changed, so comparing further
        // vectors with it would be meaningless.
        break;
      }
    }
    h = out;
  }
  // Words are written high byte first: k = 5 takes h[1] shifted right by 16.
  for (int k = 0; k < 20; ++k)
    r.Digest[k] = static_cast<std::uint8_t>(h[k / 4] >> (24 - 8 * (k % 4)));
  return r;
}

}  // namespace collision_ref
