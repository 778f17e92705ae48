#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "standard_streams.h"

namespace tsha::cmd {

void HoldStandardStreams() {
  // Bytes in and out as they are: no CR LF rewriting, no end at Ctrl-Z.
  for (int fd = 0; fd < 3; ++fd) ::_setmode(fd, _O_BINARY);
}

// A standard input that was never open is not worth a word.
int CloseStandardInput() {
  return ::_close(0) != 0 && errno != EBADF ? errno : 0;
}

int CloseStandardOutput() {
  return ::_close(1) != 0 ? errno : 0;
}

}  // namespace tsha::cmd
