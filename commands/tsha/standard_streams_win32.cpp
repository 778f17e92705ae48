/*
 * Puts the standard descriptors into binary mode at the start and closes input and output at the
 * end, turning failures into diagnostic lines. The flag set when standard input is read decides
 * whether that stream is closed here.
 */
#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "standard_streams.h"
#include "tsha/platform/sysutils.h"

namespace tsha::cmd {
namespace {

std::atomic<bool> gStdinRead{false};

}  // namespace

void HoldStandardStreams() {
  // Bytes in and out as they are: no CR LF rewriting, no end at Ctrl-Z.
  for (int fd = 0; fd < 3; ++fd) ::_setmode(fd, _O_BINARY);
}

void NoteStandardInputRead() {
  gStdinRead.store(true, std::memory_order_relaxed);
}

std::vector<std::string> CloseStandardStreams(int writeError, bool wroteAny) {
  std::vector<std::string> messages;
  if (gStdinRead.load(std::memory_order_relaxed) && ::_close(0) != 0 && errno != EBADF)
    messages.push_back(std::string("standard input: ") + SysErrorMessage(errno));
  // Saved at once, before the string building below can change errno. With no failed write, EBADF
  // and wroteAny false give no message.
  const int closeError = ::_close(1) != 0 ? errno : 0;
  if (writeError != 0)
    messages.push_back(closeError != 0 ? std::string("write error: ") + SysErrorMessage(closeError)
                                       : std::string("write error"));
  else if (closeError != 0 && (closeError != EBADF || wroteAny))
    messages.push_back(std::string("write error: ") + SysErrorMessage(closeError));
  return messages;
}

}  // namespace tsha::cmd
