#include "program_name.h"

namespace tsha::cmd {
namespace {

// Set before any other thread starts, read only after.
std::string gName = "tsha";

}  // namespace

void SetProgramName(const char* argv0) {
  if (argv0 == nullptr) return;
  std::string name = BaseProgramName(argv0);
  if (!name.empty()) gName = std::move(name);
}

std::string_view ProgramName() {
  return gName;
}

}  // namespace tsha::cmd
