#include "read_interposer.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

extern "C" ssize_t __real_read(int Fd, void* Buffer, std::size_t Count);

namespace {

// One fault at a time; the suites that use it run on one thread.
struct Armed {
  bool On = false;
  dev_t Device = 0;
  ino_t Inode = 0;
  std::size_t MaxRead = 0;
  int FailAt = 0;
  int Error = 0;
  int Reads = 0;
} gFault;

bool IsTarget(int Fd) {
  struct stat st {};
  return ::fstat(Fd, &st) == 0 && st.st_dev == gFault.Device && st.st_ino == gFault.Inode;
}

}  // namespace

extern "C" ssize_t __wrap_read(int Fd, void* Buffer, std::size_t Count) {
  if (gFault.On && IsTarget(Fd)) {
    if (++gFault.Reads == gFault.FailAt) {
      errno = gFault.Error;
      return -1;
    }
    Count = std::min(Count, gFault.MaxRead);
  }
  return __real_read(Fd, Buffer, Count);
}

namespace faults_test {

ReadFault::ReadFault(const std::string& Path, std::size_t MaxRead, int FailAt, int Error) {
  struct stat st {};
  if (gFault.On || ::stat(Path.c_str(), &st) != 0)
    throw std::runtime_error("cannot arm a read fault on " + Path);
  gFault = {true, st.st_dev, st.st_ino, MaxRead, FailAt, Error, 0};
}

ReadFault::~ReadFault() {
  gFault.On = false;
}

int ReadFault::Reads() const {
  return gFault.Reads;
}

}  // namespace faults_test
