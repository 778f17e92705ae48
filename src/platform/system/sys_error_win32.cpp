// The C runtime's message for an errno value. Its strerror_s is thread-safe;
// it calls every code it does not know "Unknown error", so the number is added.
#include <cstring>
#include <string>

#include "tsha/platform/sysutils.h"

namespace tsha {

AnsiString SysErrorMessage(int ErrorCode) {
  char buffer[256] = {};
  if (strerror_s(buffer, sizeof buffer, ErrorCode) != 0 || buffer[0] == '\0' ||
      std::strcmp(buffer, "Unknown error") == 0)
    return "Unknown error " + std::to_string(ErrorCode);
  return buffer;
}

}  // namespace tsha
