// For targets without libcrypto: the test model, which shares no code with
// the library, stands in.
#include <vector>

#include "tsha_test/model.h"
#include "tsha_test/support.h"

namespace tsha_test {

tsha::TSHADigest OracleSha1(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  return ModelDigest(std::vector<std::uint8_t>(bytes, bytes + size), tsha::htSHA1);
}

const char* OracleName() {
  return "the test model";
}

}  // namespace tsha_test
