#include "map_ahead.h"

namespace tsha::cmd {

// Windows keeps the read-ahead: nothing is mapped.
MappedOutcome HashMapped(int, std::uint64_t, std::uint64_t,
                         const std::function<void(std::span<const std::byte>)>&) {
  return {};
}

}  // namespace tsha::cmd
