// The engine, differentially: a random sequence of Update, HashByte and
// HashString calls must give the digest of one Update of the same bytes, on
// every compression path this CPU runs, and SHA-1 must agree with OpenSSL's
// libcrypto.
//
// Input: byte 0 is the hash type; then records of an op byte and a length
// byte, each taking that many of the following bytes.
#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "compress.h"
#include "tsha/sha.h"

namespace {

// Replays the records; Message receives the bytes they feed.
tsha::TSHADigest Replay(const std::uint8_t* data, std::size_t size,
                        std::vector<std::uint8_t>& Message) {
  tsha::TSHA sha(nullptr);
  sha.SetHashType(static_cast<tsha::THashType>(data[0]));
  sha.Init();
  Message.clear();
  std::size_t pos = 1;
  while (pos + 2 <= size) {
    const std::uint8_t op = data[pos];
    std::size_t len = data[pos + 1];
    pos += 2;
    if (op & 0x80) len *= 67;  // reach runs of whole blocks too
    len = std::min(len, size - pos);
    const std::uint8_t* p = data + pos;
    switch (op % 3) {
      case 0:
        sha.Update(p, static_cast<std::uint32_t>(len));
        break;
      case 1:
        for (std::size_t k = 0; k < len; ++k) sha.HashByte(p[k]);
        break;
      default:
        sha.HashString(tsha::AnsiString(reinterpret_cast<const char*>(p), len));
        break;
    }
    Message.insert(Message.end(), p, p + len);
    pos += len;
  }
  return sha.Finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto type = static_cast<tsha::THashType>(data[0]);
  std::vector<std::uint8_t> message;
  tsha::detail::ForcePathForTesting(&tsha::detail::kPortableBackend);
  const tsha::TSHADigest reference = Replay(data, size, message);

  tsha::TSHA whole(nullptr);
  whole.SetHashType(type);
  whole.Init();
  whole.Update(std::as_bytes(std::span(message)));
  if (whole.Finish() != reference) std::abort();

  for (const auto& builds : {tsha::detail::Backends(), tsha::detail::ComparisonBuilds()}) {
    for (const tsha::detail::Backend* path : builds) {
      if (!path->Available()) continue;
      tsha::detail::ForcePathForTesting(path);
      if (Replay(data, size, message) != reference) std::abort();
    }
  }
  tsha::detail::ForcePathForTesting(nullptr);

  if (type == tsha::htSHA1) {
    std::uint8_t expected[20];
    unsigned int n = 0;
    if (EVP_Digest(message.data(), message.size(), expected, &n, EVP_sha1(), nullptr) != 1)
      std::abort();
    if (std::memcmp(expected, reference.data(), 20) != 0) std::abort();
  }
  return 0;
}
