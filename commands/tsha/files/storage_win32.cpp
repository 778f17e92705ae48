#include <sys/stat.h>
#include <windows.h>
#include <winioctl.h>  // after windows.h, which it needs

#include "storage.h"
#include "wide_win32.h"

namespace tsha::cmd {

// Whether the volume holding PATH says it incurs a seek penalty. Where it
// cannot say (no access to the volume, or a system that does not answer, as
// Wine), false: one job per core.
bool OnRotationalDevice(const std::string& path) {
  wchar_t mount[MAX_PATH + 1];
  wchar_t volume[MAX_PATH + 1];
  if (::GetVolumePathNameW(Wide(path.empty() ? "." : path).c_str(), mount, MAX_PATH) == 0 ||
      ::GetVolumeNameForVolumeMountPointW(mount, volume, MAX_PATH) == 0)
    return false;
  // \\?\Volume{GUID}\ opens as the volume without its final backslash.
  std::wstring device = volume;
  if (!device.empty() && device.back() == L'\\') device.pop_back();
  const HANDLE handle = ::CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageDeviceSeekPenaltyProperty;
  query.QueryType = PropertyStandardQuery;
  DEVICE_SEEK_PENALTY_DESCRIPTOR answer{};
  DWORD got = 0;
  const BOOL ok = ::DeviceIoControl(handle, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query,
                                    &answer, sizeof answer, &got, nullptr);
  ::CloseHandle(handle);
  return ok != 0 && got >= sizeof answer && answer.IncursSeekPenalty != 0;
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
