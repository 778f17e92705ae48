// Command-line options of tsha: sha1sum's, with GNU getopt_long's rules
// (bundled short options, unique prefixes of long ones, operands anywhere
// unless POSIXLY_CORRECT is set, "--" ends the options).
#pragma once

#include <string>
#include <vector>

#include "tsha/sha.h"

namespace tsha::cmd {

struct Options {
  bool check = false;
  bool binary = false;
  bool tag = false;
  bool zero = false;
  bool ignoreMissing = false;
  bool strict = false;
  // --quiet, --status and --warn override one another: the last one counts.
  bool quiet = false;
  bool status = false;
  bool warn = false;
  bool recursive = false;
  bool follow = false;
  THashType type = htSHA1;
  // SHA-1 input is checked for collision attacks unless --no-detect-collisions.
  bool detectCollisions = true;
  unsigned jobs = 0;  // 0: chosen from the cores and the storage
  std::vector<std::string> files;
};

struct ParsedOptions {
  enum class Action { kRun, kHelp, kVersion, kUsageError };
  Action action = Action::kRun;
  Options options;
  std::string error;  // for kUsageError, without the program prefix
};

ParsedOptions ParseOptions(int argc, char** argv);

// The text of --help.
const char* HelpText();

}  // namespace tsha::cmd
