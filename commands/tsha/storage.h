// What the storage under the files says about parallel reads.
#pragma once

#include <string>
#include <vector>

namespace tsha::cmd {

// True when a path sits on a spinning disk, where parallel reads seek
// back and forth and run several times slower than one after another.
bool OnRotationalDevice(const std::string& path);

// The default for -j: one job per core, but one when any of the first few
// paths sits on a rotational device.
unsigned DefaultJobs(const std::vector<std::string>& paths);

}  // namespace tsha::cmd
