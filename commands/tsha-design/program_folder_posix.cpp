/*
 * Reads the /proc/self/exe link and keeps everything up to the last slash: "/usr/bin/x" gives
 * "/usr/bin/".
 */
#include <unistd.h>

#include "program_folder.h"

namespace tsha::design {

std::string ProgramFolder() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  const std::string exe(self, static_cast<std::size_t>(n));
  return exe.substr(0, exe.rfind('/') + 1);
}

}  // namespace tsha::design
