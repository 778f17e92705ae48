// On Windows HashFile reads and hashes on the caller's thread alone: the
// overlapped reads have not been measured there.
#include "overlapped_reads.h"

namespace tsha::detail {

bool OverlapPays(THandle) {
  return false;
}

}  // namespace tsha::detail
