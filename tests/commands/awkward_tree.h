// A directory of files whose names trip up naive tools, made at test time.
#pragma once

#include <string>
#include <vector>

#include "command_runner.h"

namespace tsha_test {

// SHA-1 of "abc" (FIPS 180-1, appendix A), the content of the small files.
inline constexpr const char* kAbcSha1 = "a9993e364706816aba3e25717850c26c9cd0d89d";
// SHA-0 of "abc" (FIPS 180, appendix A).
inline constexpr const char* kAbcSha0 = "0164b8a914cd2a5e74c4f7ff082c4d97f1edf880";

struct AwkwardTree {
  TempDir dir;
  std::vector<std::string> names;  // every file, in no particular order
};

// Files holding "abc" under names with a space, a newline, a backslash, a
// carriage return, a tab, an apostrophe, UTF-8, bytes that are not UTF-8 and
// a leading dash; an empty file; "big" (1.5 MiB, more than one read); and a
// directory "subdir". Built once per test process.
const AwkwardTree& Awkward();

}  // namespace tsha_test
