/*
 * Converts text between UTF-8 and UTF-16 and fetches Windows error texts as UTF-8. Both
 * conversions scan for surrogates without a pair, hand the runs between them to the system, and
 * write the surrogate itself by hand, since the system would put U+FFFD in its place. In both
 * loops, from marks the start of the run not yet converted.
 */
#include "wide_text_win32.h"

#include <windows.h>

namespace tsha {
namespace {

bool IsHigh(wchar_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLow(wchar_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// The bytes ED A0..BF 80..BF: a surrogate's code point in UTF-8's
// three-byte form, which no valid UTF-8 holds.
bool IsEncodedSurrogate(const AnsiString& Text, std::size_t At) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(Text[k]); };
  return At + 2 < Text.size() && byte(At) == 0xED && byte(At + 1) >= 0xA0 && byte(At + 1) <= 0xBF &&
         byte(At + 2) >= 0x80 && byte(At + 2) <= 0xBF;
}

// The first call measures and the second fills the space added to Out. An empty run returns early
// because the system call treats a length of 0 as an error.
void AppendWide(std::wstring& Out, const char* Text, std::size_t Size) {
  if (Size == 0) return;
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, Text, static_cast<int>(Size), nullptr, 0);
  const std::size_t at = Out.size();
  Out.resize(at + static_cast<std::size_t>(n));
  ::MultiByteToWideChar(CP_UTF8, 0, Text, static_cast<int>(Size), Out.data() + at, n);
}

void AppendUtf8(AnsiString& Out, const wchar_t* Text, std::size_t Size) {
  if (Size == 0) return;
  const int n =
      ::WideCharToMultiByte(CP_UTF8, 0, Text, static_cast<int>(Size), nullptr, 0, nullptr, nullptr);
  const std::size_t at = Out.size();
  Out.resize(at + static_cast<std::size_t>(n));
  ::WideCharToMultiByte(CP_UTF8, 0, Text, static_cast<int>(Size), Out.data() + at, n, nullptr,
                        nullptr);
}

}  // namespace

std::wstring Utf8ToWide(const AnsiString& Text) {
  std::wstring wide;
  std::size_t from = 0;
  for (std::size_t k = 0; k < Text.size(); ++k) {
    if (!IsEncodedSurrogate(Text, k)) continue;
    AppendWide(wide, Text.data() + from, k - from);
    // The two low bytes carry six bits each: ED A0 80 gives D000 | 20 << 6 | 00, which is D800.
    wide += static_cast<wchar_t>(0xD000 | (static_cast<unsigned char>(Text[k + 1]) & 0x3F) << 6 |
                                 (static_cast<unsigned char>(Text[k + 2]) & 0x3F));
    // With the loop's own step this passes all three bytes, so the next run starts after them.
    k += 2;
    from = k + 1;
  }
  AppendWide(wide, Text.data() + from, Text.size() - from);
  return wide;
}

AnsiString WideToUtf8(const std::wstring& Text) {
  AnsiString text;
  std::size_t from = 0;
  for (std::size_t k = 0; k < Text.size(); ++k) {
    const wchar_t c = Text[k];
    if (IsHigh(c) && k + 1 < Text.size() && IsLow(Text[k + 1])) {
      ++k;  // a pair: one character, which the system converts
      continue;
    }
    if (!IsHigh(c) && !IsLow(c)) continue;
    AppendUtf8(text, Text.data() + from, k - from);
    // The reverse of Utf8ToWide's formula: D800 becomes ED, A0, 80.
    text += static_cast<char>(0xE0 | c >> 12);
    text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
    from = k + 1;
  }
  AppendUtf8(text, Text.data() + from, Text.size() - from);
  return text;
}

AnsiString Win32SystemText(unsigned long Error) {
  wchar_t* buffer = nullptr;
  // The system allocates the buffer, hence the cast of its address and the LocalFree below. On
  // failure n is 0 and buffer stays null, which leads to an empty text. Inserts such as %1 stay as
  // they are, since no arguments are passed for them.
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, Error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text(buffer != nullptr ? buffer : L"", n);
  ::LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
    text.pop_back();
  return WideToUtf8(text);
}

AnsiString Win32ErrorMessage(unsigned long Error) {
  AnsiString text = Win32SystemText(Error);
  return text.empty() ? "System error " + std::to_string(Error) : text;
}

}  // namespace tsha
