// UTF-8, the platform's text, to and from the UTF-16 of the Windows API.
#pragma once

#include <string>

#include "tsha/platform/sysutils.h"

namespace tsha {

// A Windows name may hold a surrogate without its pair, which no UTF-8
// holds: it is kept as the three bytes UTF-8 would give its code point (as
// WTF-8 keeps it), both ways, so that every name converts back to itself.
// Other invalid UTF-8 becomes U+FFFD, as the system converts it.
std::wstring Utf8ToWide(const AnsiString& Text);
AnsiString WideToUtf8(const std::wstring& Text);

// The system's text for a Win32 error code, in UTF-8 without the final line
// break, for instance "File not found."; empty where the system has none.
AnsiString Win32SystemText(unsigned long Error);
// Win32SystemText, or else "System error N".
AnsiString Win32ErrorMessage(unsigned long Error);

}  // namespace tsha
