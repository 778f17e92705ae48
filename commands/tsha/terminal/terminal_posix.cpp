/*
 * Terminal queries, complete writes, and signals turned into events through a pipe. The handler
 * only writes the signal's number; Wait polls the read end and maps one byte per call to an event,
 * so the response runs in ordinary code. The pipe and the saved actions are globals, so two
 * TerminalSignals must not overlap.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "retry_on_interrupt.h"
#include "terminal.h"

namespace tsha::cmd {
namespace {

constexpr int kWatched[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH};
// Zero is no signal's number, so a wake cannot pass for one.
constexpr int kWakeByte = 0;

int gPipe[2] = {-1, -1};
struct sigaction gSaved[sizeof kWatched / sizeof kWatched[0]];
bool gInstalled[sizeof kWatched / sizeof kWatched[0]];

// Only what is safe in a handler: one write to a pipe that never blocks.
void OnSignal(int signal) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1);
  errno = saved;
}

void Install(std::size_t k) {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(kWatched[k], &action, nullptr);
}

std::size_t IndexOf(int signal) {
  std::size_t k = 0;
  while (kWatched[k] != signal) ++k;
  return k;
}

}  // namespace

bool StderrIsTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

int TerminalColumns() {
  winsize size{};
  return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

// A failed tcgetpgrp, as when stderr is not the controlling terminal, counts as foreground.
bool InTerminalForeground() {
  const pid_t foreground = ::tcgetpgrp(STDERR_FILENO);
  return foreground < 0 || foreground == ::getpgrp();
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = RetryOnInterrupt([&] { return ::write(fd, text.data(), text.size()); });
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
  if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) gPipe[0] = gPipe[1] = -1;
  for (std::size_t k = 0; k < std::size(kWatched); ++k) {
    gInstalled[k] = false;
    // Without a pipe nothing is installed. The null action only queries, saving the current one
    // for the destructor.
    if (gPipe[1] < 0 || ::sigaction(kWatched[k], nullptr, &gSaved[k]) != 0) continue;
    if (gSaved[k].sa_handler == SIG_IGN) continue;  // nohup, or a background shell's choice
    Install(k);
    gInstalled[k] = true;
  }
}

// The old actions return before the pipe closes, since OnSignal needs it. An end signal still
// unread is then raised under its restored action; of several, the last read wins.
TerminalSignals::~TerminalSignals() {
  for (std::size_t k = 0; k < std::size(kWatched); ++k)
    if (gInstalled[k]) ::sigaction(kWatched[k], &gSaved[k], nullptr);
  if (gPipe[0] < 0) return;
  unsigned char byte;
  int pending = 0;
  while (::read(gPipe[0], &byte, 1) == 1)
    if (byte == SIGINT || byte == SIGTERM || byte == SIGHUP) pending = byte;
  ::close(gPipe[0]);
  ::close(gPipe[1]);
  gPipe[0] = gPipe[1] = -1;
  if (pending != 0) ::raise(pending);
}

TerminalSignals::Event TerminalSignals::Wait(int timeoutMs, int& signal) {
  if (gPipe[0] < 0) {
    ::poll(nullptr, 0, timeoutMs);
    return Event::kTimeout;
  }
  pollfd fd{gPipe[0], POLLIN, 0};
  // SA_RESTART does not restart poll: a signal arriving here gives a timeout, and its byte waits
  // for the next call.
  if (::poll(&fd, 1, timeoutMs) <= 0) return Event::kTimeout;
  unsigned char byte;
  if (::read(gPipe[0], &byte, 1) != 1) return Event::kTimeout;
  switch (byte) {
    case kWakeByte:
      return Event::kWake;
    case SIGTSTP:
      return Event::kStop;
    case SIGCONT:
      return Event::kContinue;
    case SIGWINCH:
      return Event::kResize;
    default:
      signal = byte;
      return Event::kEnd;
  }
}

void TerminalSignals::Wake() {
  const unsigned char byte = kWakeByte;
  [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1);
}

// Unblocking matters, as raise would leave a blocked signal pending. If the process survives, it
// exits with the shell's code: SIGINT, 2, gives 130.
void TerminalSignals::Die(int signal) {
  ::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

// Under OnSignal, raise would only queue another byte. The default action stops the process here,
// and the handler returns once it is continued.
void TerminalSignals::StopUntilContinued() {
  ::signal(SIGTSTP, SIG_DFL);
  ::raise(SIGTSTP);
  Install(IndexOf(SIGTSTP));
}

}  // namespace tsha::cmd
