// The folder this program's executable is in.
#pragma once

#include <string>

namespace tsha::design {

// With its final separator; empty when the system cannot say.
std::string ProgramFolder();

}  // namespace tsha::design
