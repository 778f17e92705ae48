/*
 * Wraps read and flock at link time, so that calls on one chosen file can be counted, shortened or
 * failed while calls on other files go on to the real functions. A ReadFault or FlockFault stores
 * the file's device and inode with its settings in a global record, and its destructor turns that
 * record off. Each wrapper compares the descriptor's device and inode with the record, so a match
 * does not depend on the path used to open the file. The two records are independent, so one fault
 * of each kind can be armed at once.
 */
#include "read_interposer.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

extern "C" ssize_t __real_read(int Fd, void* Buffer, std::size_t Count);
extern "C" int __real_flock(int Fd, int Operation);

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

struct ArmedFlock {
  bool On = false;
  dev_t Device = 0;
  ino_t Inode = 0;
  int Error = 0;
} gFlockFault;

bool IsFile(int Fd, dev_t Device, ino_t Inode) {
  // A failed fstat counts as no match, so a call on a bad descriptor reaches the real function and
  // gets the kernel's own error.
  struct stat st {};
  return ::fstat(Fd, &st) == 0 && st.st_dev == Device && st.st_ino == Inode;
}

bool IsTarget(int Fd) {
  return IsFile(Fd, gFault.Device, gFault.Inode);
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

extern "C" int __wrap_flock(int Fd, int Operation) {
  if (gFlockFault.On && IsFile(Fd, gFlockFault.Device, gFlockFault.Inode)) {
    errno = gFlockFault.Error;
    return -1;
  }
  return __real_flock(Fd, Operation);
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

FlockFault::FlockFault(const std::string& Path, int Error) {
  struct stat st {};
  if (gFlockFault.On || ::stat(Path.c_str(), &st) != 0)
    throw std::runtime_error("cannot arm a flock fault on " + Path);
  gFlockFault = {true, st.st_dev, st.st_ino, Error};
}

FlockFault::~FlockFault() {
  gFlockFault.On = false;
}

}  // namespace faults_test
