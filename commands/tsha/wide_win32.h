// UTF-8, the command's text, to and from the UTF-16 of the Windows API.
#pragma once

#include <windows.h>

#include <string>

namespace tsha::cmd {

// The first call measures, the second fills. Sizes are passed explicitly, so no terminator is
// counted: the two UTF-8 bytes of "é" give one wchar_t. Empty text returns early because the API
// treats a length of 0 as an error.
inline std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// Measures, then fills, as Wide does; the text needs no terminator, only its size in wchar_t
// units.
inline std::string Narrow(const wchar_t* text, std::size_t size) {
  if (size == 0) return {};
  const int n =
      ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(size), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(size), out.data(), n, nullptr, nullptr);
  return out;
}

inline std::string Narrow(const std::wstring& text) {
  return Narrow(text.data(), text.size());
}

// The system's message for a Win32 error code, without the final line break.
inline std::string Win32Message(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // On failure the pointer stays null and n is 0, which gives an empty message.
  std::wstring message(text != nullptr ? text : L"", n);
  if (text != nullptr) ::LocalFree(text);
  // Final periods and spaces go too: "Access is denied.\r\n" becomes "Access is denied". If
  // nothing remains, the number stands in, as "Windows error 5".
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.'))
    message.pop_back();
  return message.empty() ? "Windows error " + std::to_string(error) : Narrow(message);
}

}  // namespace tsha::cmd
