// UTF-8, the command's text, to and from the UTF-16 of the Windows API, and
// the system's messages in it.
#pragma once

#include <windows.h>

#include <string>

#include "wide_text_win32.h"

namespace tsha::cmd {

// The platform's conversions, under the command's names.
inline std::wstring Wide(const std::string& text) {
  return Utf8ToWide(text);
}
inline std::string Narrow(const std::wstring& text) {
  return WideToUtf8(text);
}

// The system's message for a Win32 error code, without the final line break.
inline std::string Win32Message(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message(text != nullptr ? text : L"", n);
  if (text != nullptr) ::LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.'))
    message.pop_back();
  return message.empty() ? "Windows error " + std::to_string(error) : Narrow(message);
}

}  // namespace tsha::cmd
