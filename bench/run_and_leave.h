// The end of every benchmark's main.
#pragma once

namespace bench {

// Runs the registered benchmarks and leaves the process at once: the
// libcryptos loaded apart run their exit handlers against a libc of their own
// namespace and crash, and nothing is left to clean up.
[[noreturn]] void RunAndLeave(int argc, char** argv);

}  // namespace bench
