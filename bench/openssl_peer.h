// OpenSSL's SHA-1 as the peer: streaming (SHA1_Init/Update/Final) and the
// one-shot EVP_Digest, each from three copies of libcrypto in this process:
// the linked one (the peer of the SHA-extension path), and two loaded apart
// with CPU features masked off through OPENSSL_ia32cap: without the SHA
// extensions (its vector code, the peer of the SIMD paths) and without any
// vector or bit-manipulation extension (its integer-only code, the peer of
// the portable path).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace bench {

struct OpenSslSha1 {
  std::string Label;
  // Both false when this copy could not be loaded.
  bool (*Stream)(const void* Data, std::size_t Size, std::uint8_t* Out) = nullptr;
  bool (*OneShot)(const void* Data, std::size_t Size, std::uint8_t* Out) = nullptr;
};

const OpenSslSha1& OpenSslLinked();
// Loaded on first use; Stream is nullptr and Label says why if that failed.
const OpenSslSha1& OpenSslWithoutShaExtensions();
const OpenSslSha1& OpenSslIntegerOnly();

}  // namespace bench
