// The CPU's name, as every benchmark prints it beside its figures.
#pragma once

#include <string>

namespace bench {

std::string CpuModel();

}  // namespace bench
