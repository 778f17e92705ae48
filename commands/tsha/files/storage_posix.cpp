#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "storage.h"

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

PageState FirstPageState(const std::string& path) {
  // Opening a FIFO would let its writer go ahead, and its data to nobody.
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return PageState::Uncached;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return PageState::Uncached;
  struct stat st {};
  PageState state = PageState::Uncached;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char byte;
    iovec one{&byte, 1};
    const long got = st.st_size == 0 ? 0 : ::preadv2(fd, &one, 1, 0, RWF_NOWAIT);
    state = PageStateOfProbe(got, errno);
  }
  ::close(fd);
  return state;
}

bool AddInputSize(const std::string& path, std::uint64_t& total) {
  struct stat st {};
  if (path == "-") return false;
  if (::stat(path.c_str(), &st) != 0) return true;
  if (!S_ISREG(st.st_mode)) return false;
  total += static_cast<std::uint64_t>(st.st_size);
  return true;
}

}  // namespace tsha::cmd
