#include <cstring>

#include "compress.h"
#include "steps.h"

namespace tsha::detail {
namespace {

template <bool Sha1>
void CompressPortable(std::uint32_t* State, std::uint32_t* Schedule, const std::uint8_t* Data,
                      std::size_t Blocks) {
  for (; Blocks != 0; --Blocks, Data += 64) {
    std::memcpy(Schedule, Data, 64);
    Steps<Sha1>{Schedule}.Transform(State);
  }
}

bool Always() {
  return true;
}

}  // namespace

const Backend kPortableBackend = {"portable", "generic", CompressPortable<true>,
                                  CompressPortable<false>, Always};

}  // namespace tsha::detail
