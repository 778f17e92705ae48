/*
 * Computes SHA-1 in one libcrypto call, aborting if it fails or reports a length other than the
 * digest's.
 */
#include <openssl/evp.h>

#include "tsha_test/support.h"

namespace tsha_test {

tsha::TSHADigest OracleSha1(const void* data, std::size_t size) {
  tsha::TSHADigest d{};
  unsigned int n = 0;
  if (EVP_Digest(data, size, d.data(), &n, EVP_sha1(), nullptr) != 1 || n != d.size()) std::abort();
  return d;
}

const char* OracleName() {
  return "libcrypto";
}

}  // namespace tsha_test
