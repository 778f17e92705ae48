// Whether HashFile's reads repay a thread of their own, on Linux.
#include <sched.h>
#include <sys/stat.h>

#include "overlapped_reads.h"

namespace tsha::detail {

bool OverlapPays(THandle Handle) {
  struct stat st {};
  if (::fstat(static_cast<int>(Handle), &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size < kOverlapFrom)
    return false;
  // A caller kept on one CPU would only take turns there with its reader.
  cpu_set_t cpus;
  return ::sched_getaffinity(0, sizeof cpus, &cpus) != 0 || CPU_COUNT(&cpus) > 1;
}

}  // namespace tsha::detail
