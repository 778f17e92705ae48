/*
 * Opens files by wide path and builds lines byte by byte, in place of the POSIX calls.
 */
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

#include "os_files.h"
#include "wide_win32.h"

namespace tsha::cmd {

int OpenOperand(const std::string& path) {
  return ::_wopen(Wide(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

void AdviseSequential(int) {}  // the cache manager sees sequential reads for itself

std::FILE* OpenListFile(const std::string& path) {
  return ::_wfopen(Wide(path).c_str(), L"rbN");
}

std::ptrdiff_t ReadLine(char*& buffer, std::size_t& capacity, std::FILE* in) {
  std::size_t size = 0;
  for (;;) {
    const int c = std::getc(in);
    if (c == EOF) break;
    // Keeps room for this byte and the final NUL: at capacity 128, size 126 still fits, and 127
    // grows the buffer to 256.
    if (size + 2 > capacity) {
      const std::size_t grown = capacity < 128 ? 128 : capacity * 2;
      char* more = static_cast<char*>(std::realloc(buffer, grown));
      if (more == nullptr) {
        errno = ENOMEM;
        return -1;
      }
      buffer = more;
      capacity = grown;
    }
    buffer[size++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  // Only an end or error before the first byte gives -1 here; a last line without a newline is
  // still returned.
  if (size == 0) return -1;
  buffer[size] = '\0';
  return static_cast<std::ptrdiff_t>(size);
}

}  // namespace tsha::cmd
