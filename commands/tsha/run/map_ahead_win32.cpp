#include "map_ahead.h"

namespace tsha::cmd {

// Windows keeps the read-ahead: nothing is mapped.
MappedOutcome HashMapped(int, std::uint64_t, std::uint64_t, const MappedConsumer&, bool) {
  return {};
}

}  // namespace tsha::cmd
