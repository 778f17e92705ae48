#include "program_name.h"

#include <cctype>

namespace tsha::cmd {

// After the last \, / or drive colon, without the ".exe" that names every
// program here: "C:\bin\SHA1SUM.EXE" is "SHA1SUM", as typed.
std::string BaseProgramName(std::string_view argv0) {
  const std::size_t cut = argv0.find_last_of("\\/:");
  if (cut != std::string_view::npos) argv0.remove_prefix(cut + 1);
  constexpr std::string_view kSuffix = ".exe";
  if (argv0.size() > kSuffix.size()) {
    const std::string_view tail = argv0.substr(argv0.size() - kSuffix.size());
    bool same = true;
    for (std::size_t k = 0; k < kSuffix.size(); ++k)
      same = same && std::tolower(static_cast<unsigned char>(tail[k])) == kSuffix[k];
    if (same) argv0.remove_suffix(kSuffix.size());
  }
  return std::string(argv0);
}

}  // namespace tsha::cmd
