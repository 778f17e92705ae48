// Writes the package's resources as the files its Win32 resource script
// compiles: tsha.bmp, mainicon.ico and version.bin, into the current folder.
// Built for the target and run at build time, so the pixels and the version
// have one source on every system.
#include <cstdio>
#include <string>

#include "images.h"

namespace {

bool Write(const char* name, const std::string& bytes) {
  std::FILE* f = std::fopen(name, "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && written;
}

}  // namespace

int main() {
  namespace p = tsha::package;
  for (const auto& [name, bytes] :
       {std::pair<const char*, std::string>{"tsha.bmp", p::PaletteBitmap()},
        {"mainicon.ico", p::MainIcon()},
        {"version.bin", p::VersionResource()}})
    if (!Write(name, bytes)) {
      std::fprintf(stderr, "write_resources: cannot write %s\n", name);
      return 1;
    }
  return 0;
}
