// What bench/command-vs-peers measures the command's large file against:
// one TSHA::Update over the file's bytes, read into memory first. Prints the
// path, the wall and the CPU seconds of the hashing alone, and the digest.
//
//   update_in_memory FILE      (TSHA_BACKEND forces a path)
#include <time.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <vector>

#include "tsha/sha.h"

namespace {

double Seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: update_in_memory FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::error_code error;
  std::vector<char> bytes(std::filesystem::file_size(argv[1], error));
  if (error || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
    std::fprintf(stderr, "update_in_memory: cannot read %s\n", argv[1]);
    return 1;
  }
  tsha::TSHA sha(nullptr);
  const double wall = Seconds(CLOCK_MONOTONIC);
  const double cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID);
  sha.Init();
  sha.Update(std::as_bytes(std::span(bytes)));
  sha.Finish();
  std::printf("%s %.6f %.6f %s\n", tsha::ActiveBackend(), Seconds(CLOCK_MONOTONIC) - wall,
              Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu, sha.GetHashString().c_str());
}
