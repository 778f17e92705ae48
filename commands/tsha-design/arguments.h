// The design host's command line: the verb, its operands and the options,
// parsed once for every verb.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tsha::design {

// A usage mistake: reported like any error, with exit status 2.
struct TUsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct TArgs {
  std::vector<std::string> Positional;  // the verb first
  bool JsonOutput = false;
  std::optional<std::string> BinaryOut;
  std::optional<std::string> To;
  std::optional<std::string> Package;
};

// Options anywhere, "--" ends them; an unknown option or a missing value is
// a TUsageError.
TArgs ParseArguments(int argc, char** argv);

}  // namespace tsha::design
