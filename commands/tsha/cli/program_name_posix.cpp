/*
 * Cuts a program path down to its last component; trailing slashes go first, so
 * "/usr/bin/sha1sum/" gives "sha1sum" and "/" gives an empty name.
 */
#include "program_name.h"

namespace tsha::cmd {

std::string BaseProgramName(std::string_view argv0) {
  while (argv0.ends_with('/')) argv0.remove_suffix(1);
  const std::size_t slash = argv0.rfind('/');
  return std::string(slash == std::string_view::npos ? argv0 : argv0.substr(slash + 1));
}

}  // namespace tsha::cmd
