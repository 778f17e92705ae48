#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "standard_streams.h"
#include "tsha/platform/sysutils.h"

namespace tsha::cmd {
namespace {

std::atomic<bool> gStdinRead{false};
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

void NoteStandardInputRead() {
  gStdinRead.store(true, std::memory_order_relaxed);
}

std::vector<std::string> CloseStandardStreams(int writeError, bool wroteAny) {
  std::vector<std::string> messages;
  if (gStdinRead.load(std::memory_order_relaxed)) {
    if (const int error = CloseStandard(STDIN_FILENO); error != 0)
      messages.push_back(std::string("standard input: ") + SysErrorMessage(error));
  }
  const int closeError = CloseStandard(STDOUT_FILENO);
  // A failed write is named with the reason only when closing fails too;
  // closing an output never written to may fail with EBADF unremarked.
  if (writeError != 0)
    messages.push_back(closeError != 0 ? std::string("write error: ") + SysErrorMessage(closeError)
                                       : std::string("write error"));
  else if (closeError != 0 && (closeError != EBADF || wroteAny))
    messages.push_back(std::string("write error: ") + SysErrorMessage(closeError));
  return messages;
}

}  // namespace tsha::cmd
