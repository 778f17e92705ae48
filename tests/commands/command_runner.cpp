#include "command_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "tsha_test/emulator.h"

extern char** environ;

namespace tsha_test {
namespace {

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

Outcome RunCommand(const RunSpec& spec) {
  int in[2], out[2], err[2];
  Check(::pipe2(in, O_CLOEXEC) == 0 && ::pipe2(out, O_CLOEXEC) == 0 && ::pipe2(err, O_CLOEXEC) == 0,
        "pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  if (spec.stdoutPath.empty())
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, spec.stdoutPath.c_str(), O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, spec.stderrFd >= 0 ? spec.stderrFd : err[1], 2);
  if (!spec.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, spec.cwd.c_str());

  std::vector<std::string> args = spec.argv;
  // The command under test runs under the build's emulator, also behind env.
  const auto tsha = std::find(args.begin(), args.end(), TshaPath());
  if (tsha != args.end()) args.insert(tsha, EmulatorWords().begin(), EmulatorWords().end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (spawned != 0) {
    errno = spawned;
    Check(false, "posix_spawn");
  }

  // Feed stdin and drain both outputs together, so no pipe fills up.
  Outcome outcome;
  std::size_t fed = 0;
  if (spec.input.empty()) {
    ::close(in[1]);
    in[1] = -1;
  }
  ::signal(SIGPIPE, SIG_IGN);
  pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
  // A hung child fails its test instead of stalling the suite.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const int ready = ::poll(fds, 3, static_cast<int>(std::max<long long>(0, left.count())));
    if (ready < 0) {
      if (errno == EINTR) continue;
      Check(false, "poll");
    }
    if (ready == 0) {
      ::kill(pid, SIGKILL);
      outcome.err += "[killed after 60 s]";
      for (pollfd& p : fds)
        if (p.fd >= 0) ::close(p.fd);
      fds[0].fd = fds[1].fd = fds[2].fd = in[1] = -1;
      break;
    }
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
      if (n <= 0) {
        ::close(fds[k].fd);
        fds[k].fd = -1;
      } else {
        (k == 0 ? outcome.out : outcome.err).append(buffer, static_cast<std::size_t>(n));
      }
    }
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
      const ssize_t n = ::write(in[1], spec.input.data() + fed, spec.input.size() - fed);
      if (n > 0) fed += static_cast<std::size_t>(n);
      if (n <= 0 || fed == spec.input.size()) {
        ::close(in[1]);
        fds[2].fd = in[1] = -1;
      }
    }
  }
  if (in[1] >= 0) ::close(in[1]);
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return outcome;
}

const std::string& TshaPath() {
  static const std::string path = TSHA_BINARY;
  return path;
}

std::string AsTsha(std::string text) {
  const std::string from = "sha1sum";
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos;) {
    // Only the program name: at a line start ("sha1sum: ") or in "Try 'sha1sum --help'".
    const bool lineStart = at == 0 || text[at - 1] == '\n';
    const bool tryHelp = at > 0 && text[at - 1] == '\'';
    if (lineStart || tryHelp) {
      text.replace(at, from.size(), "tsha");
      at += 4;
    } else {
      at += from.size();
    }
  }
  return text;
}

bool OracleIsCoreutils91() {
  static const bool is91 = [] {
    const Outcome o = RunCommand({{"sha1sum", "--version"}});
    return o.out.starts_with("sha1sum (GNU coreutils) 9.1\n");
  }();
  return is91;
}

}  // namespace tsha_test
