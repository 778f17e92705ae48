/*
 * Runs child processes and checks tsha's outcomes against golden sha1sum 9.1 records. Sha1sum91
 * hashes a run into a key, finds the record and decodes it; the caller gets tsha's own outcome
 * from RunCommand and hands both to ExpectAsSha1sum91. The golden records and the version probe
 * are static, made at first use and kept, so TSHA_TEST_DATA has to be set before the first lookup.
 * LC_ALL, set by the first Sha1sum91 call, stays in this process's environment and so reaches the
 * children spawned later.
 */
#include "command_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "tsha_test/support.h"

extern char** environ;

namespace tsha_test {
namespace {

// Reads errno, so nothing that could change it may come between the failing call and this one.
void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

Outcome RunCommand(const RunSpec& spec) {
  int in[2], out[2], err[2];
  // Close-on-exec leaves the child just the dup2 copies. If it inherited in[1], it would hold its
  // own stdin open and wait forever for the end of input.
  Check(::pipe2(in, O_CLOEXEC) == 0 && ::pipe2(out, O_CLOEXEC) == 0 && ::pipe2(err, O_CLOEXEC) == 0,
        "pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  // With a path, out[1] has no copy in the child, so out reads as empty. The open has neither
  // O_CREAT nor O_TRUNC: the file must exist already.
  if (spec.stdoutPath.empty())
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, spec.stdoutPath.c_str(), O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, spec.stderrFd >= 0 ? spec.stderrFd : err[1], 2);
  // File actions run in order, so a relative stdoutPath is resolved before this change of
  // directory, a relative program path such as "bin/sha1sum" after it.
  if (!spec.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, spec.cwd.c_str());

  // argv needs writable, null-terminated strings. The pointers lead into args, which must not
  // change until the spawn is done.
  std::vector<std::string> args = spec.argv;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  // The parent's copies of the child's ends must go too: while it held out[1] or err[1], the reads
  // below would not reach end of file.
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (spawned != 0) {
    // posix_spawnp returns its error number, while Check takes it from errno.
    errno = spawned;
    Check(false, "posix_spawn");
  }

  // Feed stdin and drain both outputs together, so no pipe fills up.
  Outcome outcome;
  std::size_t fed = 0;
  if (spec.input.empty()) {
    ::close(in[1]);
    // poll skips negative descriptors, so -1 marks a closed end here and throughout the loop.
    in[1] = -1;
  }
  ::signal(SIGPIPE, SIG_IGN);
  pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
  // A hung child fails its test instead of stalling the suite.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Clamped at 0 because a negative timeout would make poll wait without limit. Time left is
    // recomputed each round, so EINTR does not extend the deadline.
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
      // Any event counts, not just POLLIN: a closed pipe may report POLLHUP alone, and the read
      // then returns 0.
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
      // A child that exits without reading its input makes the write fail with EPIPE, as SIGPIPE
      // is ignored. That ends the feeding, not the run.
      if (n <= 0 || fed == spec.input.size()) {
        ::close(in[1]);
        fds[2].fd = in[1] = -1;
      }
    }
  }
  // Still open when both outputs ended before all input was sent. A child reading on would
  // otherwise keep waitpid waiting.
  if (in[1] >= 0) ::close(in[1]);
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  // After the timeout's SIGKILL this gives 128 + 9 = 137.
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
    // The newline is part of the match, so that "9.10" does not pass for 9.1.
    return o.out.starts_with("sha1sum (GNU coreutils) 9.1\n");
  }();
  return is91;
}

namespace {

// A golden record is one line: key, status, stdout, stderr. Texts are
// escaped to printable ASCII; long ones are kept as their SHA-1 alone.
constexpr std::size_t kLongText = 600;

// Blanks are escaped because they separate a record's fields, and backslashes so that "\x" is
// unambiguous: "a b" becomes "a\x20b". Empty text is "-", hence the special case for a real "-".
std::string Escape(const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b > 0x20 && b < 0x7f && b != '\\') {
      out += c;
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  if (out == "-") return "\\x2d";
  return out.empty() ? "-" : out;
}

std::string Sha1Hex(const std::string& text) {
  return Hex(OracleSha1(text.data(), text.size()), false);
}

// The length counts before escaping: 600 bytes are kept whole, 601 become a digest.
std::string Field(const std::string& text) {
  return text.size() > kLongText ? "sha1:" + Sha1Hex(text) : Escape(text);
}

// The NUL after each argument keeps {"ab", "c"} apart from {"a", "bc"}. cwd, stdoutPath and
// stderrFd are not hashed, so context has to tell such runs apart.
std::string KeyOf(const RunSpec& spec, const std::string& context) {
  std::string key;
  for (const std::string& a : spec.argv) key += a + '\0';
  return Sha1Hex(key + "\1" + spec.input + "\1" + context);
}

std::string Record(const std::string& key, const Outcome& o) {
  return key + " " + std::to_string(o.status) + " " + Field(o.out) + " " + Field(o.err);
}

// The records of the golden file, by key.
const std::map<std::string, std::string>& Golden() {
  // For a repeated key the last line wins, so an appended record replaces an earlier one. An
  // unreadable file gives an empty map, and each lookup then fails its test.
  static const std::map<std::string, std::string> records = [] {
    std::map<std::string, std::string> r;
    const char* data = std::getenv("TSHA_TEST_DATA");
    std::ifstream in(std::string(data != nullptr ? data : ".") + "/golden/sha1sum-9.1.txt");
    for (std::string line; std::getline(in, line);)
      if (!line.empty() && line[0] != '#') r[line.substr(0, line.find(' '))] = line;
    return r;
  }();
  return records;
}

}  // namespace

Outcome Sha1sum91(const RunSpec& spec, const std::string& context) {
  // The recorded texts are of this locale; tsha runs under it too.
  static const bool locale = ::setenv("LC_ALL", "C.UTF-8", 1) == 0;
  EXPECT_TRUE(locale);
  const std::string key = KeyOf(spec, context);
  if (const char* file = std::getenv("TSHA_GOLDEN_RECORD")) {
    if (!OracleIsCoreutils91()) throw std::runtime_error("recording needs sha1sum 9.1");
    const Outcome live = RunCommand(spec);
    static std::mutex lock;
    const std::lock_guard guard(lock);
    std::ofstream(file, std::ios::app) << Record(key, live) << "\n";
    return live;
  }
  const auto found = Golden().find(key);
  if (found == Golden().end()) {
    ADD_FAILURE() << "no sha1sum 9.1 outcome recorded for this run (" << key
                  << "); tests/commands/golden/record remakes the data";
    // The default status of -1 equals no status RunCommand returns.
    return {};
  }
  // Texts kept whole come back as they were, long ones as "sha1:" and their
  // digest (ExpectAsSha1sum91 compares them).
  std::istringstream fields(found->second);
  std::string ignored, status, out, err;
  fields >> ignored >> status >> out >> err;
  Outcome recorded;
  recorded.status = std::stoi(status);
  auto unescape = [](const std::string& f) {
    if (f == "-" || f.starts_with("sha1:")) return f == "-" ? std::string() : f;
    std::string text;
    for (std::size_t i = 0; i < f.size(); ++i) {
      // Undoes Escape: in "a\x20b" the backslash is at 1, "20" is read from 3 as a space, and i
      // moves on to "b".
      if (f[i] == '\\' && i + 3 < f.size() && f[i + 1] == 'x') {
        text += static_cast<char>(std::stoi(f.substr(i + 2, 2), nullptr, 16));
        i += 3;
      } else {
        text += f[i];
      }
    }
    return text;
  };
  recorded.out = unescape(out);
  recorded.err = unescape(err);
  if (OracleIsCoreutils91()) {
    const Outcome live = RunCommand(spec);
    // Compared in record form, since a long text is known by its digest alone.
    EXPECT_EQ(Record(key, live), found->second) << "the live sha1sum 9.1 differs from the record";
  }
  return recorded;
}

void ExpectAsSha1sum91(const Outcome& ours, const Outcome& theirs) {
  EXPECT_EQ(ours.status, theirs.status);
  if (theirs.out.starts_with("sha1:"))
    EXPECT_EQ("sha1:" + Sha1Hex(ours.out), theirs.out) << ours.out;
  else
    EXPECT_EQ(ours.out, theirs.out);
  // A whole text can be renamed to tsha's terms, but a digest cannot, so below our text is renamed
  // instead and then hashed.
  if (!theirs.err.starts_with("sha1:")) {
    EXPECT_EQ(ours.err, AsTsha(theirs.err));
    return;
  }
  // Back to sha1sum's name: "tsha: " starts every line of ours.
  std::string asSha1sum;
  std::istringstream lines(ours.err);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("tsha: ")) line.replace(0, 4, "sha1sum");
    // The 5 skips "Try '", and 4 is the length of "tsha".
    if (const auto at = line.find("Try 'tsha --help'"); at != std::string::npos)
      line.replace(at + 5, 4, "sha1sum");
    asSha1sum += line + "\n";
  }
  EXPECT_EQ("sha1:" + Sha1Hex(asSha1sum), theirs.err) << ours.err;
}

}  // namespace tsha_test
