/*
 * Runs a program with its input fed through a pipe and its two output streams captured in
 * temporary files, then hands back the exit status and both texts. The overload taking UTF-8
 * arguments converts them and forwards to the UTF-16 one, which does the work. Output goes to
 * files rather than pipes, so the parent can write all the input first and read the results after
 * the child has exited.
 */
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tsha_test/child_process_win32.h"
#include "tsha_test/temp_dir.h"

namespace tsha_test {
namespace {

std::string ReadAll(const std::wstring& Path) {
  std::ifstream in(std::filesystem::path(Path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

std::wstring Wide(const std::string& Utf8) {
  // The byte count is always room enough: a three-byte character becomes one UTF-16 unit and a
  // four-byte one becomes two. The resize then trims to the units written.
  std::wstring w(Utf8.size(), L'\0');
  w.resize(static_cast<std::size_t>(::MultiByteToWideChar(CP_UTF8, 0, Utf8.data(),
                                                          static_cast<int>(Utf8.size()), w.data(),
                                                          static_cast<int>(w.size()))));
  return w;
}

ChildResult RunChild(const std::string& Program, const std::string& Dir,
                     const std::vector<std::string>& Args, const std::string& Input) {
  std::vector<std::wstring> wide;
  for (const std::string& arg : Args) wide.push_back(Wide(arg));
  return RunChild(Program, Dir, wide, Input);
}

ChildResult RunChild(const std::string& Program, const std::string& Dir,
                     const std::vector<std::wstring>& Args, const std::string& Input) {
  TempDir capture("child-out");
  const std::wstring outPath = Wide(capture.Path("out")), errPath = Wide(capture.Path("err"));
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out = ::CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                             CREATE_ALWAYS, 0, nullptr);
  HANDLE err = ::CreateFileW(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                             CREATE_ALWAYS, 0, nullptr);
  // The child inherits the read end only. A copy of the write end in the child would keep the pipe
  // open, and its reads would never reach the end of input.
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE ||
      !::CreatePipe(&readEnd, &writeEnd, &inherit, 1 << 16))
    throw std::runtime_error("cannot set up the child's streams");
  ::SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);

  // CreateProcessW gets no application name, so it takes the program from the first token; the
  // quotes keep a path with spaces whole.
  std::wstring command = L"\"" + Wide(Program) + L"\"";
  for (const std::wstring& arg : Args) command += L" \"" + arg + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = readEnd;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  const BOOL started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        Wide(Dir).c_str(), &si, &pi);
  ::CloseHandle(readEnd);
  ::CloseHandle(out);
  ::CloseHandle(err);
  if (!started) {
    ::CloseHandle(writeEnd);
    throw std::runtime_error("cannot start " + Program);
  }
  DWORD written = 0;
  if (!Input.empty())
    ::WriteFile(writeEnd, Input.data(), static_cast<DWORD>(Input.size()), &written, nullptr);
  ::CloseHandle(writeEnd);
  ::WaitForSingleObject(pi.hProcess, INFINITE);
  ChildResult result;
  DWORD status = 0;
  ::GetExitCodeProcess(pi.hProcess, &status);
  result.status = status;
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  result.out = ReadAll(outPath);
  result.err = ReadAll(errPath);
  return result;
}

}  // namespace tsha_test
