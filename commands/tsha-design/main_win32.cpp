#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "main.h"
#include "wide_text_win32.h"

// The arguments come as UTF-16; the host works in UTF-8 throughout.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(argc));
  for (int k = 0; k < argc; ++k) args.push_back(tsha::WideToUtf8(argv[k]));
  std::vector<char*> pointers;
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  // A binary form written to standard output goes out as it is, without CR LF.
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  // Names are printed as UTF-8; a console shows them right in code page 65001.
  // The code page belongs to the console, not to us: put it back after.
  const UINT saved = ::GetConsoleOutputCP();
  if (saved != 0) ::SetConsoleOutputCP(CP_UTF8);
  const int status = tsha::design::Main(argc, pointers.data());
  if (saved != 0) ::SetConsoleOutputCP(saved);
  return status;
}
