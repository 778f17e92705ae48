#include "storage.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <thread>

namespace tsha::cmd {
namespace {

// queue/rotational of a whole disk, or of the disk that holds a partition.
bool ReadRotational(const std::string& device) {
  for (const char* queue : {"/queue/rotational", "/../queue/rotational"}) {
    std::ifstream in(device + queue);
    char flag = 0;
    if (in >> flag) return flag == '1';
  }
  return false;  // no block device (tmpfs, overlay, network): nothing to seek
}

}  // namespace

bool OnRotationalDevice(const std::string& path) {
  struct stat st {};
  if (::stat(path == "-" ? "." : path.c_str(), &st) != 0) return false;
  return ReadRotational("/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" +
                        std::to_string(minor(st.st_dev)));
}

unsigned DefaultJobs(const std::vector<std::string>& paths) {
  constexpr std::size_t kProbed = 16;
  for (std::size_t k = 0; k < paths.size() && k < kProbed; ++k)
    if (OnRotationalDevice(paths[k])) return 1;
  if (paths.empty() && OnRotationalDevice(".")) return 1;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}

}  // namespace tsha::cmd
