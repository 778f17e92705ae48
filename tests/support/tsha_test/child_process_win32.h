// UTF-8 to the UTF-16 of the Windows API, and a Windows program run as a
// child process: arguments passed in UTF-16, standard input piped in, and
// what it printed.
#pragma once

#include <string>
#include <vector>

namespace tsha_test {

std::wstring Wide(const std::string& Utf8);

struct ChildResult {
  unsigned long status = 0;
  std::string out;
  std::string err;
};

// Runs Program (a UTF-8 path) in Dir with Args (UTF-8), Input on its
// standard input.
ChildResult RunChild(const std::string& Program, const std::string& Dir,
                     const std::vector<std::string>& Args, const std::string& Input = {});
// The same with Args as UTF-16 as they are, for those no UTF-8 spells.
ChildResult RunChild(const std::string& Program, const std::string& Dir,
                     const std::vector<std::wstring>& Args, const std::string& Input = {});

}  // namespace tsha_test
