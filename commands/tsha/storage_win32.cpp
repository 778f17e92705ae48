#include <sys/stat.h>

#include "storage.h"
#include "wide_win32.h"

namespace tsha::cmd {

// Unknown here: one job per core, as on storage without a seek penalty.
bool OnRotationalDevice(const std::string&) {
  return false;
}

PageState FirstPageState(const std::string&) {
  return PageState::Unknown;  // Windows does not say
}

bool AddInputSize(const std::string& path, std::uint64_t& total) {
  if (path == "-") return false;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (::GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data) == 0) return true;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  total += (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  return true;
}

}  // namespace tsha::cmd
