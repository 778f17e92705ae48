#include <io.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>

#include "terminal.h"
#include "wide_win32.h"

namespace tsha::cmd {
namespace {

std::mutex gMutex;
std::condition_variable gChanged;
bool gWake = false;
int gEnd = 0;  // the signal that a console event stands for, 0 when none

BOOL WINAPI OnConsoleEvent(DWORD event) {
  {
    std::lock_guard lock(gMutex);
    gEnd = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? SIGINT : SIGTERM;
  }
  gChanged.notify_all();
  return TRUE;  // the bar erases itself, then Die ends the process
}

HANDLE ErrorConsole() {
  return ::GetStdHandle(STD_ERROR_HANDLE);
}

}  // namespace

bool StderrIsTerminal() {
  // The bar is drawn with VT sequences: only on a console that takes them.
  const HANDLE console = ErrorConsole();
  DWORD mode = 0;
  if (::GetConsoleMode(console, &mode) == 0) return false;
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
         ::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

int TerminalColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(ErrorConsole(), &info) == 0) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

bool InTerminalForeground() {
  return true;  // a Windows console has no background jobs
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const unsigned piece =
        text.size() > (1u << 30) ? (1u << 30) : static_cast<unsigned>(text.size());
    const int n = ::_write(fd, text.data(), piece);
    if (n <= 0) {
      // A write that takes nothing is a failure with no reason of its own.
      if (n == 0) errno = 0;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

TerminalSignals::TerminalSignals() {
  {
    std::lock_guard lock(gMutex);
    gWake = false;
    gEnd = 0;
  }
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

TerminalSignals::~TerminalSignals() {
  ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  int pending = 0;
  {
    std::lock_guard lock(gMutex);
    pending = gEnd;
  }
  if (pending != 0) Die(pending);
}

TerminalSignals::Event TerminalSignals::Wait(int timeoutMs, int& signal) {
  std::unique_lock lock(gMutex);
  gChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return gWake || gEnd != 0; });
  if (gEnd != 0) {
    signal = gEnd;
    gEnd = 0;
    return Event::kEnd;
  }
  if (gWake) {
    gWake = false;
    return Event::kWake;
  }
  return Event::kTimeout;
}

void TerminalSignals::Wake() {
  {
    std::lock_guard lock(gMutex);
    gWake = true;
  }
  gChanged.notify_all();
}

void TerminalSignals::Die(int signal) {
  ::ExitProcess(signal == SIGINT ? STATUS_CONTROL_C_EXIT : 128 + static_cast<unsigned>(signal));
}

void TerminalSignals::StopUntilContinued() {}  // no job control on a Windows console

}  // namespace tsha::cmd
