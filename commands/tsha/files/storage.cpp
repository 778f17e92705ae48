/*
 * Picks the default number of parallel jobs: one per core, unless a sampled path is on a
 * rotational disk and the files are not known to be cached.
 */
#include "storage.h"

#include <algorithm>
#include <cerrno>
#include <thread>

namespace tsha::cmd {
namespace {

constexpr std::size_t kProbed = 16;

}  // namespace

PageState PageStateOfProbe(long Result, int Error) {
  if (Result >= 0) return PageState::Cached;
  return Error == EAGAIN ? PageState::Uncached : PageState::Unknown;
}

bool FirstPageCached(const std::string& path) {
  return FirstPageState(path) == PageState::Cached;
}

bool AllCached(const std::vector<std::string>& files) {
  return !files.empty() && std::all_of(files.begin(), files.end(), FirstPageCached);
}

unsigned Cores() {
  // hardware_concurrency may return 0 when the count is unknown.
  return std::max(1u, std::thread::hardware_concurrency());
}

unsigned DefaultJobs(const std::vector<std::string>& paths, bool pathsAreTheFiles,
                     const StorageProbes& probes) {
  const unsigned cores = probes.cores;
  bool rotational = paths.empty() && probes.rotational(".");
  for (std::size_t k = 0; k < paths.size() && k < kProbed && !rotational; ++k)
    rotational = probes.rotational(paths[k]);
  if (!rotational) return cores;
  if (!pathsAreTheFiles) return 1;
  // Spread the samples over the whole list: a cached head says little of a
  // cold tail.
  const std::size_t samples = std::min(paths.size(), kProbed);
  // With 100 paths and 16 samples the indexes run 0, 6, 12 up to 93; the first one not cached
  // settles on one job.
  for (std::size_t k = 0; k < samples; ++k)
    if (!probes.cached(paths[k * paths.size() / samples])) return 1;
  return samples == 0 ? 1 : cores;
}

}  // namespace tsha::cmd
