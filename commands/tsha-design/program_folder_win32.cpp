/*
 * Asks Windows for the executable's path and cuts it after the last separator.
 */
#include <windows.h>

#include "program_folder.h"
#include "wide_text_win32.h"

namespace tsha::design {

std::string ProgramFolder() {
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (n == 0) return {};
    // A result that fills the buffer was cut short, so the buffer doubles and the call repeats.
    if (n < self.size()) {
      self.resize(n);
      break;
    }
    self.resize(self.size() * 2);
  }
  const std::string exe = WideToUtf8(self);
  return exe.substr(0, exe.find_last_of("\\/") + 1);
}

}  // namespace tsha::design
