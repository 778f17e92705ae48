// UTF-8, the command's text, to and from the UTF-16 of the Windows API, and
// the system's messages in it.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "wide_text_win32.h"

namespace tsha::cmd {

// The platform's conversions, under the command's names.
inline std::wstring Wide(const std::string& text) {
  return Utf8ToWide(text);
}
inline std::string Narrow(const std::wstring& text) {
  return WideToUtf8(text);
}

// The system's message for a Win32 error code, without the final full stop:
// the command's diagnostics go on after it.
inline std::string Win32Message(DWORD error) {
  std::string message = Win32SystemText(error);
  while (!message.empty() &&
         std::string_view("\r\n .").find(message.back()) != std::string_view::npos)
    message.pop_back();
  return message.empty() ? "Windows error " + std::to_string(error) : message;
}

}  // namespace tsha::cmd
