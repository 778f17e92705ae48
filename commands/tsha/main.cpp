// tsha: print SHA-1 (or FIPS 180 SHA) checksums, as sha1sum prints them.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tsha/sha.h"

namespace {

constexpr std::size_t kReadSize = 256 * 1024;

void Usage(FILE* out) {
  std::fputs(
      "Usage: tsha [-a sha1|sha0] [FILE]...\n"
      "Print SHA-1 (or, with -a sha0, FIPS 180 SHA) checksums.\n"
      "With no FILE, or when FILE is -, read standard input.\n"
      "--version prints the version and the compression path in use.\n",
      out);
}

// Hashes everything readable from fd; false with errno set on a read error.
bool HashDescriptor(int fd, tsha::TSHA& sha, std::vector<std::uint8_t>& buffer) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    sha.Update(buffer.data(), static_cast<std::uint32_t>(n));
  }
}

// sha1sum marks a name holding a backslash or a newline with a leading
// backslash and escapes those two characters.
void PrintLine(const tsha::TSHADigest& digest, const std::string& name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string line;
  const bool escape = name.find_first_of("\\\n") != std::string::npos;
  if (escape) line += '\\';
  for (const std::uint8_t b : digest) {
    line += kHex[b >> 4];
    line += kHex[b & 15];
  }
  line += "  ";
  for (const char c : name) {
    if (escape && c == '\\')
      line += "\\\\";
    else if (escape && c == '\n')
      line += "\\n";
    else
      line += c;
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
  tsha::THashType type = tsha::htSHA1;
  std::vector<std::string> files;
  bool options = true;
  bool version = false;
  for (int k = 1; k < argc; ++k) {
    const std::string_view arg = argv[k];
    if (options && arg == "--") {
      options = false;
    } else if (options && (arg == "-a" || arg == "--algorithm")) {
      if (++k == argc) {
        std::fprintf(stderr, "tsha: option '%s' requires an argument\n", argv[k - 1]);
        return 1;
      }
      const std::string_view name = argv[k];
      if (name == "sha1") {
        type = tsha::htSHA1;
      } else if (name == "sha0") {
        type = tsha::htSHA;
      } else {
        std::fprintf(stderr, "tsha: unknown algorithm '%s' (expected sha1 or sha0)\n", argv[k]);
        return 1;
      }
    } else if (options && arg == "--version") {
      version = true;
    } else if (options && arg == "--help") {
      Usage(stdout);
      return 0;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "tsha: unknown option '%s'\n", argv[k]);
      Usage(stderr);
      return 1;
    } else {
      files.emplace_back(arg);
    }
  }
  // A bad TSHA_BACKEND stops the command before any output.
  const char* path = nullptr;
  try {
    path = tsha::ActiveBackend();
  } catch (const tsha::Exception& e) {
    std::fprintf(stderr, "tsha: %s\n", e.what());
    return 1;
  }
  if (version) {
    std::printf("tsha %s (TSHA %s), compression path: %s\n", TSHA_PACKAGE_VERSION,
                tsha::TSHA(nullptr).GetVersion().c_str(), path);
    return 0;
  }
  if (files.empty()) files.emplace_back("-");

  tsha::TSHA sha(nullptr);
  sha.SetHashType(type);
  std::vector<std::uint8_t> buffer(kReadSize);
  int status = 0;
  for (const std::string& name : files) {
    const bool stdinput = name == "-";
    const int fd = stdinput ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      std::fprintf(stderr, "tsha: %s: %s\n", name.c_str(), std::strerror(errno));
      status = 1;
      continue;
    }
    sha.Init();
    const bool ok = HashDescriptor(fd, sha, buffer);
    const int error = errno;
    if (!stdinput) ::close(fd);
    if (!ok) {
      std::fprintf(stderr, "tsha: %s: %s\n", name.c_str(), std::strerror(error));
      status = 1;
      continue;
    }
    PrintLine(sha.Finish(), name);
  }
  if (std::fflush(stdout) != 0) {
    std::fprintf(stderr, "tsha: write error: %s\n", std::strerror(errno));
    return 1;
  }
  return status;
}
