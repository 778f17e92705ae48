// The engine, differentially: a random sequence of Update, HashByte and
// HashString calls must give the digest of one Update of the same bytes, and
// SHA-1 must agree with OpenSSL's libcrypto.
//
// Input: byte 0 is the hash type; then records of an op byte and a length
// byte, each taking that many of the following bytes.
#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "tsha/sha.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto type = static_cast<tsha::THashType>(data[0]);
  tsha::TSHA pieces(nullptr);
  pieces.SetHashType(type);
  pieces.Init();
  std::vector<std::uint8_t> message;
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
        pieces.Update(p, static_cast<std::uint32_t>(len));
        break;
      case 1:
        for (std::size_t k = 0; k < len; ++k) pieces.HashByte(p[k]);
        break;
      default:
        pieces.HashString(tsha::AnsiString(reinterpret_cast<const char*>(p), len));
        break;
    }
    message.insert(message.end(), p, p + len);
    pos += len;
  }
  const tsha::TSHADigest got = pieces.Finish();

  tsha::TSHA whole(nullptr);
  whole.SetHashType(type);
  whole.Init();
  whole.Update(std::as_bytes(std::span(message)));
  if (whole.Finish() != got) std::abort();

  if (type == tsha::htSHA1) {
    std::uint8_t expected[20];
    unsigned int n = 0;
    if (EVP_Digest(message.data(), message.size(), expected, &n, EVP_sha1(), nullptr) != 1)
      std::abort();
    if (std::memcmp(expected, got.data(), 20) != 0) std::abort();
  }
  return 0;
}
