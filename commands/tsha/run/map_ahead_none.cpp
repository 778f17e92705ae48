#include "map_ahead.h"

namespace tsha::cmd {

// Where the mapping path has not run its suite (Windows, and CPUs whose
// suites run only under QEMU's user mode, which hangs in it), the command
// keeps the read-ahead: nothing is mapped.
bool MapsLargeFiles() {
  return false;
}

MappedOutcome HashMapped(int, std::uint64_t, std::uint64_t, const MappedConsumer&, bool) {
  return {};
}

}  // namespace tsha::cmd
