// Runs a command as a child process and collects what it prints.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tsha_test/temp_dir.h"

namespace tsha_test {

struct Outcome {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128 + signal
};

struct RunSpec {
  RunSpec(std::vector<std::string> argv_, std::string input_ = {}, std::string cwd_ = {},
          std::string stdoutPath_ = {}, int stderrFd_ = -1)
      : argv(std::move(argv_)),
        input(std::move(input_)),
        cwd(std::move(cwd_)),
        stdoutPath(std::move(stdoutPath_)),
        stderrFd(stderrFd_) {}
  std::vector<std::string> argv;
  std::string input;       // fed to stdin, then closed
  std::string cwd;         // empty: the test's own
  std::string stdoutPath;  // when set, stdout goes to this file
  int stderrFd;            // when set, stderr goes there (err stays empty)
};

Outcome RunCommand(const RunSpec& spec);

// The tsha binary under test, and sha1sum, the oracle.
const std::string& TshaPath();

// "sha1sum: " in the oracle's diagnostics reads "tsha: " in ours.
std::string AsTsha(std::string sha1sumText);

// True when the installed sha1sum is the coreutils release whose output
// these tests pin down (9.1; later ones escape names differently in -c).
bool OracleIsCoreutils91();

}  // namespace tsha_test
