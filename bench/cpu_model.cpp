/*
 * Takes the CPU's name from the first "model name" line in /proc/cpuinfo, else "unknown".
 */
#include "cpu_model.h"

#include <fstream>

namespace bench {

std::string CpuModel() {
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  return "unknown";
}

}  // namespace bench
