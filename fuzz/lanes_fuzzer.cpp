// The lane hasher, differentially: messages fed in pieces to TLaneHasher,
// lanes served in a rotating order and every piece scribbled over once its
// lane is hungry again, and the same messages through HashMany, must each
// give what TSHA gives for the message, on every lane path this CPU runs.
//
// Input: byte 0 picks the hash type (bit 0), the lane path (bits 1-4) and
// whether lanes run from one busy lane or only when all are (bit 5); then
// records of a message byte (bit 7: the length counts in 67s) and a length
// byte, each taking that many of the following bytes as the next piece of
// message (byte % 13).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lanes.h"
#include "tsha/hash_many.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using State = tsha::TLaneHasher::TLaneState;

void Check(bool ok) {
  if (!ok) std::abort();
}

std::span<const std::byte> AsSpan(const Bytes& b) {
  return {reinterpret_cast<const std::byte*>(b.data()), b.size()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  constexpr std::size_t kMessages = 13;
  std::vector<std::vector<Bytes>> pieces(kMessages);
  std::vector<Bytes> whole(kMessages);
  for (std::size_t pos = 1; pos + 2 <= size;) {
    const std::size_t m = data[pos] % kMessages;
    std::size_t len = data[pos + 1] * ((data[pos] & 0x80) ? 67u : 1u);
    pos += 2;
    len = std::min(len, size - pos);
    pieces[m].emplace_back(data + pos, data + pos + len);
    whole[m].insert(whole[m].end(), data + pos, data + pos + len);
    pos += len;
  }
  const tsha::THashType type = (data[0] & 1) ? tsha::htSHA : tsha::htSHA1;
  std::vector<tsha::TSHADigest> expected;
  for (const Bytes& m : whole) {
    tsha::TSHA sha(nullptr);
    sha.SetHashType(type);
    sha.Init();
    sha.Update(AsSpan(m));
    expected.push_back(sha.Finish());
  }

  const auto paths = tsha::detail::LanePaths();
  const tsha::detail::LanePath& path = *paths[((data[0] >> 1) & 15) % paths.size()];
  if (!path.Available()) return 0;
  tsha::detail::ForceLanePathForTesting(&path, (data[0] & 32) ? path.Lanes : 1);

  tsha::TLaneHasher hasher(type);
  const std::size_t lanes = hasher.Lanes();
  std::vector<std::size_t> owner(lanes), taken(lanes);
  std::vector<Bytes> lent(lanes);
  std::vector<tsha::TSHADigest> got(kMessages);
  std::size_t next = 0, done = 0, turn = data[0];
  while (done < kMessages) {
    for (std::size_t k = 0; k < lanes; ++k) {
      const std::size_t i = (k + turn) % lanes;
      if (hasher.State(i) == State::Done) {
        got[owner[i]] = hasher.Collect(i);
        ++done;
      }
      if (hasher.State(i) == State::Free && next < kMessages) {
        hasher.Open(i);
        owner[i] = next++;
        taken[i] = 0;
      }
      if (hasher.State(i) != State::Hungry) continue;
      std::fill(lent[i].begin(), lent[i].end(), std::uint8_t{0xA5});
      const auto& p = pieces[owner[i]];
      if (taken[i] == p.size()) {
        hasher.Finish(i);
      } else {
        lent[i] = p[taken[i]++];
        hasher.Update(i, AsSpan(lent[i]));
      }
    }
    hasher.Run();
    ++turn;
  }
  Check(got == expected);

  std::vector<std::span<const std::byte>> spans;
  for (const Bytes& m : whole) spans.push_back(AsSpan(m));
  std::vector<tsha::TSHADigest> many(kMessages);
  tsha::HashMany(type, spans, many);
  Check(many == expected);
  tsha::detail::ForceLanePathForTesting(nullptr);
  return 0;
}
