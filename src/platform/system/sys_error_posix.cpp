#include <cstring>
#include <string>

#include "tsha/platform/sysutils.h"

namespace tsha {
namespace {

// strerror_r is the XSI one (returns 0 and fills the buffer) or the GNU one
// (returns the text, perhaps elsewhere), as the C library declares it.
[[maybe_unused]] const char* TextOf(int Result, const char* Buffer) {
  return Result == 0 ? Buffer : nullptr;
}
[[maybe_unused]] const char* TextOf(const char* Result, const char*) {
  return Result;
}

}  // namespace

AnsiString SysErrorMessage(int ErrorCode) {
  char buffer[256] = {};
  const char* text = TextOf(strerror_r(ErrorCode, buffer, sizeof buffer), buffer);
  if (text == nullptr || *text == '\0') return "Unknown error " + std::to_string(ErrorCode);
  return text;
}

}  // namespace tsha
