// Faults in read(2) and flock(2) themselves, for the test executable linked
// with -Wl,--wrap=read,--wrap=flock: every such call the library makes
// passes through them.
#pragma once

#include <cstddef>
#include <string>

namespace faults_test {

// While alive, reads of any descriptor open on the file at Path are counted,
// pass at most MaxRead bytes each (a regular file may come up short; callers
// must read on), and read number FailAt (from 1; 0 never) fails with Error
// instead of reading. Other descriptors are left alone.
class ReadFault {
 public:
  ReadFault(const std::string& Path, std::size_t MaxRead, int FailAt, int Error);
  ~ReadFault();
  ReadFault(const ReadFault&) = delete;
  ReadFault& operator=(const ReadFault&) = delete;

  // Reads of the file so far, the failed one included.
  int Reads() const;
};

// While alive, every flock of a descriptor open on the file at Path fails
// with Error, as on a file system without locks.
class FlockFault {
 public:
  FlockFault(const std::string& Path, int Error);
  ~FlockFault();
  FlockFault(const FlockFault&) = delete;
  FlockFault& operator=(const FlockFault&) = delete;
};

}  // namespace faults_test
