/*
 * Computes SHA-1 with the Windows CNG library, feeding one hash object piece by piece. A failing
 * open, create, update or finish aborts the process, so no half-made digest is returned.
 */
#include <windows.h>
// after windows.h
#include <bcrypt.h>

#include <cstdlib>

#include "tsha_test/support.h"

namespace tsha_test {

tsha::TSHADigest OracleSha1(const void* data, std::size_t size) {
  tsha::TSHADigest d{};
  // BCryptHash takes a 32-bit length: long messages go through a hash object.
  BCRYPT_ALG_HANDLE alg = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA1_ALGORITHM, nullptr, 0) != 0) std::abort();
  if (BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0) != 0) std::abort();
  auto* p = static_cast<UCHAR*>(const_cast<void*>(data));
  while (size > 0) {
    // Pieces of at most 1 GiB fit ULONG: 2.5 GiB goes in as 1, 1 and 0.5.
    const ULONG n = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
    if (BCryptHashData(hash, p, n, 0) != 0) std::abort();
    p += n;
    size -= n;
  }
  if (BCryptFinishHash(hash, d.data(), static_cast<ULONG>(d.size()), 0) != 0) std::abort();
  BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(alg, 0);
  return d;
}

const char* OracleName() {
  return "bcrypt";
}

}  // namespace tsha_test
