// What the progress bar needs of the terminal on standard error, and of the
// signals that concern a line drawn there. One implementation per system.
#pragma once

#include <string_view>

namespace tsha::cmd {

bool StderrIsTerminal();
// Columns of the terminal on standard error; 0 when unknown.
int TerminalColumns();
// False while this process runs in the background of its terminal, where it
// must not draw.
bool InTerminalForeground();
// Writes all of text to fd; false when that fails, with errno set (0 for a
// write that took nothing).
bool WriteAll(int fd, std::string_view text);

// While alive, the signals that end, stop, continue or resize arrive as
// events on the thread that calls Wait, instead of acting at once. Signals
// the caller ignored stay ignored. One at a time.
class TerminalSignals {
 public:
  enum class Event { kTimeout, kWake, kEnd, kStop, kContinue, kResize };

  TerminalSignals();
  // Restores the handlers; a signal that would have ended the process and
  // was not yet taken ends it now.
  ~TerminalSignals();
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;

  // The next event, or kTimeout after timeoutMs. For kEnd, signal is set.
  Event Wait(int timeoutMs, int& signal);
  // Makes Wait return kWake; from any thread.
  void Wake();
  // Ends the process as signal would have.
  [[noreturn]] void Die(int signal);
  // Stops the process as a terminal stop would have; returns once continued.
  void StopUntilContinued();
};

}  // namespace tsha::cmd
