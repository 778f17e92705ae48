// The component package the verbs work with: loaded and registered for as
// long as the object lives.
#pragma once

#include <string>

#include "tsha/platform/package.h"

namespace tsha::design {

// The installed tsha_package, or the one built beside the command.
std::string DefaultPackage();

class TLoadedPackage {
 public:
  // A bare file name in the current directory means that file, not a search.
  explicit TLoadedPackage(std::string path);
  ~TLoadedPackage();
  TLoadedPackage(const TLoadedPackage&) = delete;
  TLoadedPackage& operator=(const TLoadedPackage&) = delete;

  HMODULE Module() const { return FModule; }

 private:
  HMODULE FModule;
};

}  // namespace tsha::design
