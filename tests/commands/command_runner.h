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

// What sha1sum of coreutils 9.1 gave for spec, as recorded in
// golden/sha1sum-9.1.txt, so that the comparisons mean the same on every
// machine. Where the installed sha1sum is 9.1 it is run too and must agree.
// Context names whatever else the outcome depends on (the directory the run
// is made in, the lists written there), since paths differ from run to run.
// With TSHA_GOLDEN_RECORD=FILE set, runs the real one and appends to FILE
// (tests/commands/golden/record).
Outcome Sha1sum91(const RunSpec& spec, const std::string& context);

// Expects tsha's outcome to be sha1sum's (from Sha1sum91): the same stdout
// and status, and the same stderr but for the program's name.
void ExpectAsSha1sum91(const Outcome& ours, const Outcome& theirs);

}  // namespace tsha_test
