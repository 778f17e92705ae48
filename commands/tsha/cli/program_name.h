// The name diagnostics go by: the program as it was invoked, so that a link
// named sha1sum says "sha1sum:" as sha1sum itself would.
#pragma once

#include <string>
#include <string_view>

namespace tsha::cmd {

// Once, at the start of main, from argv[0] (which may be null or empty).
void SetProgramName(const char* argv0);
// "tsha" until set, or when argv[0] names nothing.
std::string_view ProgramName();

// The base name of argv0, as this system names programs; empty for none.
std::string BaseProgramName(std::string_view argv0);

}  // namespace tsha::cmd
