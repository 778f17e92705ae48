// Runs a command on a pseudo-terminal the test makes, as a job in the
// foreground of its own session under a session leader, so that typed
// Ctrl-C and Ctrl-Z, resizes and stops reach it as they reach a job a shell
// started. Its standard error is the terminal; standard output goes nowhere.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tsha_test {

class PtySession {
 public:
  // input: the descriptor to give as standard input (kept open by the
  // caller), or -1 for /dev/null.
  PtySession(const std::vector<std::string>& argv, int columns, int input);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Everything the terminal received so far.
  const std::string& Output();
  // Waits until what arrived after `from` holds text; false after seconds.
  bool WaitFor(const std::string& text, double seconds, std::size_t from = 0);
  void Resize(int columns);
  void Type(const std::string& keys);
  void Signal(int signal);
  // Waits until the job is stopped; false after seconds.
  bool WaitStopped(double seconds);
  // The job's exit status, or 128 + the signal that ended it (SIGKILL when
  // it had not ended after 60 seconds).
  int Wait();

 private:
  void Drain(int timeoutMs);

  int master_ = -1;
  pid_t leader_ = -1;
  int job_ = -1;  // a pidfd of the job
  pid_t jobPid_ = -1;
  std::string output_;
};

}  // namespace tsha_test
