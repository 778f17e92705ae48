// The design host, from arguments in UTF-8; main or wmain, per system, calls it.
#pragma once

namespace tsha::design {

int Main(int argc, char** argv);

}  // namespace tsha::design
