#include "pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/pidfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace tsha_test {
namespace {

[[noreturn]] void Fail(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + std::to_string(errno));
}

}  // namespace

PtySession::PtySession(const std::vector<std::string>& argv, int columns, int input) {
  int slave = -1;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = static_cast<unsigned short>(columns);
  if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0) Fail("openpty");
  int report[2];
  if (::pipe(report) != 0) Fail("pipe");
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  leader_ = ::fork();
  if (leader_ < 0) Fail("fork");
  if (leader_ == 0) {
    // The session leader: the terminal's owner, like a shell.
    // Nothing of the test's but what the job needs: a pipe's writing end
    // kept here would never let the job see its end.
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != slave && fd != report[1] && fd != input) ::close(fd);
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    int go[2];
    if (::pipe(go) != 0) ::_exit(120);
    const pid_t job = ::fork();
    if (job == 0) {
      ::setpgid(0, 0);
      char byte;
      ::close(go[1]);
      if (::read(go[0], &byte, 1) != 1) ::_exit(121);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(input >= 0 ? input : null, 0);
      ::dup2(null, 1);
      ::dup2(slave, 2);
      ::closefrom(3);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::setpgid(job, job);
    ::signal(SIGTTOU, SIG_IGN);
    ::tcsetpgrp(slave, job);
    ::close(go[0]);
    [[maybe_unused]] ssize_t n = ::write(go[1], "g", 1);
    n = ::write(report[1], &job, sizeof job);
    int status = 0;
    while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }
  ::close(slave);
  ::close(report[1]);
  if (::read(report[0], &jobPid_, sizeof jobPid_) != sizeof jobPid_) Fail("reading the job's pid");
  ::close(report[0]);
  // Signals go through a pidfd, which cannot reach another process that
  // reuses the number once the job is gone.
  job_ = ::pidfd_open(jobPid_, 0);
  ::fcntl(master_, F_SETFL, O_NONBLOCK);
}

PtySession::~PtySession() {
  if (leader_ > 0) {
    Signal(SIGKILL);
    Wait();
  }
  if (job_ >= 0) ::close(job_);
  ::close(master_);
}

void PtySession::Drain(int timeoutMs) {
  pollfd fd{master_, POLLIN, 0};
  if (::poll(&fd, 1, timeoutMs) <= 0) return;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return;
    output_.append(buffer, static_cast<std::size_t>(n));
  }
}

const std::string& PtySession::Output() {
  Drain(0);
  return output_;
}

bool PtySession::WaitFor(const std::string& text, double seconds, std::size_t from) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (output_.find(text, from) == std::string::npos) {
    if (std::chrono::steady_clock::now() > end) return false;
    Drain(20);
  }
  return true;
}

void PtySession::Resize(int columns) {
  winsize size{};
  size.ws_row = 24;
  size.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(master_, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH to the job
}

void PtySession::Type(const std::string& keys) {
  [[maybe_unused]] const ssize_t n = ::write(master_, keys.data(), keys.size());
}

void PtySession::Signal(int signal) {
  if (job_ >= 0) ::pidfd_send_signal(job_, signal, nullptr, 0);
}

bool PtySession::WaitStopped(double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    std::ifstream stat("/proc/" + std::to_string(jobPid_) + "/stat");
    std::string pid, name, state;
    stat >> pid >> name >> state;  // no test command has a blank in its name
    if (state == "T") return true;
    if (std::chrono::steady_clock::now() > end) return false;
    Drain(20);
  }
}

int PtySession::Wait() {
  int status = 0;
  // A job that does not end is a failure to show, not a hung suite.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (::waitpid(leader_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) Signal(SIGKILL);
    Drain(20);
  }
  leader_ = -1;
  Drain(0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace tsha_test
