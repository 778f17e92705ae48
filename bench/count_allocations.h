// Every heap allocation of the process, counted by a replaced operator new.
#pragma once

#include <cstdint>

namespace bench {

std::uint64_t Allocations();

}  // namespace bench
