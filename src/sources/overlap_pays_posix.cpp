// Whether HashFile's reads repay a thread of their own, on POSIX systems.
#include <sys/stat.h>

#include "overlapped_reads.h"

namespace tsha::detail {

bool OverlapPays(THandle Handle) {
  struct stat st {};
  return ::fstat(static_cast<int>(Handle), &st) == 0 && S_ISREG(st.st_mode) &&
         st.st_size >= kOverlapFrom;
}

}  // namespace tsha::detail
