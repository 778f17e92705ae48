#include "standard_streams.h"

#include <atomic>
#include <cerrno>

#include "tsha/platform/sysutils.h"

namespace tsha::cmd {
namespace {

std::atomic<bool> gStdinRead{false};

}  // namespace

void NoteStandardInputRead() {
  gStdinRead.store(true, std::memory_order_relaxed);
}

std::vector<std::string> CloseStandardStreams(bool writeFailed, bool wroteAny) {
  std::vector<std::string> messages;
  if (gStdinRead.load(std::memory_order_relaxed)) {
    if (const int error = CloseStandardInput(); error != 0)
      messages.push_back(std::string("standard input: ") + SysErrorMessage(error));
  }
  const int closeError = CloseStandardOutput();
  // A failed write is named with the reason only when closing fails too;
  // closing an output never written to may fail with EBADF unremarked.
  if (writeFailed)
    messages.push_back(closeError != 0 ? std::string("write error: ") + SysErrorMessage(closeError)
                                       : std::string("write error"));
  else if (closeError != 0 && (closeError != EBADF || wroteAny))
    messages.push_back(std::string("write error: ") + SysErrorMessage(closeError));
  return messages;
}

}  // namespace tsha::cmd
