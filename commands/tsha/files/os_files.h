// The few file calls whose form differs by system. One implementation per
// system.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace tsha::cmd {

// Opens a named operand to read, as sha1sum does; -1 with errno set.
int OpenOperand(const std::string& path);
// Tells the system that fd is read from start to end.
void AdviseSequential(int fd);
// Opens a checksum list to read; nullptr with errno set.
std::FILE* OpenListFile(const std::string& path);
// getline(3): one line with its '\n' into a growing malloc'd buffer; -1 at
// the end or on an error. A line that does not fit in memory is an error
// that leaves the stream's error flag as it was, and errno ENOMEM.
std::ptrdiff_t ReadLine(char*& buffer, std::size_t& capacity, std::FILE* in);

}  // namespace tsha::cmd
