// What the storage under the files says about parallel reads.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tsha::cmd {

// True when a path sits on a spinning disk, where parallel reads seek
// back and forth and run several times slower than one after another.
bool OnRotationalDevice(const std::string& path);

// Whether the first page of a file is in the page cache, so that reading it
// moves no disk head. Anything but a regular file counts as uncached.
enum class PageState { Cached, Uncached, Unknown };
PageState FirstPageState(const std::string& path);

// What a one-byte preadv2 with RWF_NOWAIT that returned Result, with errno
// Error, says of the page: EAGAIN means it must come from the disk; any other
// failure (EOPNOTSUPP from an emulator or a file system without the flag,
// EINVAL or ENOSYS from an older kernel) says nothing.
PageState PageStateOfProbe(long Result, int Error);

// True when the first page is known to be cached.
bool FirstPageCached(const std::string& path);

// Adds the size of a named input to total; false when it cannot be known
// (standard input, a pipe, a device). A name that cannot be reached adds
// nothing.
bool AddInputSize(const std::string& path, std::uint64_t& total);

// True when there are files and every one has its first page cached.
bool AllCached(const std::vector<std::string>& files);

// The cores of this machine, at least 1.
unsigned Cores();

// What the default for -j asks of the system; the tests put their own answers.
struct StorageProbes {
  std::function<bool(const std::string&)> rotational = OnRotationalDevice;
  std::function<bool(const std::string&)> cached = FirstPageCached;
  unsigned cores = Cores();
};

// The default for -j: one job per core, but one when one of the first few
// paths (or, with none, the current directory) sits on a rotational device,
// unless the paths are the files to hash (not checksum lists or directories)
// and every one sampled across the list is already cached.
unsigned DefaultJobs(const std::vector<std::string>& paths, bool pathsAreTheFiles,
                     const StorageProbes& probes = {});

}  // namespace tsha::cmd
