/*
 * Passes each call to its POSIX counterpart; files are opened close-on-exec.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>

#include "os_files.h"

namespace tsha::cmd {

int OpenOperand(const std::string& path) {
  // O_NOCTTY keeps a terminal named as an operand from becoming the controlling terminal.
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
}

void AdviseSequential(int fd) {
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

std::FILE* OpenListFile(const std::string& path) {
  return std::fopen(path.c_str(), "re");
}

std::ptrdiff_t ReadLine(char*& buffer, std::size_t& capacity, std::FILE* in) {
  return ::getline(&buffer, &capacity, in);
}

}  // namespace tsha::cmd
