#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "standard_streams.h"

namespace tsha::cmd {
namespace {

bool gHeld[3] = {false, false, false};

// close(2), or EBADF for a descriptor that was closed when we started.
int CloseStandard(int fd) {
  const bool held = gHeld[fd];
  if (::close(fd) != 0) return errno;
  return held ? EBADF : 0;
}

}  // namespace

void HoldStandardStreams() {
  for (int fd = 0; fd < 3; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // An O_PATH descriptor fails read and write with EBADF, as a closed one.
    const int held = ::open("/", O_PATH | O_CLOEXEC);
    if (held < 0) continue;
    if (held != fd) {
      ::dup3(held, fd, O_CLOEXEC);
      ::close(held);
    }
    gHeld[fd] = true;
  }
}

int CloseStandardInput() {
  return CloseStandard(STDIN_FILENO);
}

int CloseStandardOutput() {
  return CloseStandard(STDOUT_FILENO);
}

}  // namespace tsha::cmd
