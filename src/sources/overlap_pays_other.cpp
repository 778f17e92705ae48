// Elsewhere HashFile reads and hashes on the caller's thread alone: the
// overlapped reads have been measured on Linux only.
#include "overlapped_reads.h"

namespace tsha::detail {

bool OverlapPays(THandle) {
  return false;
}

}  // namespace tsha::detail
