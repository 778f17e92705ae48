// The least a program can do to read many small files: open, read until 0,
// close, over the names given, on N threads taking names from one counter.
// With --hash it also hashes each file with OpenSSL's SHA-1, the cost of the
// work itself on top of the system calls.
//
//   small_files_floor THREADS [--hash] FILE...
#include <fcntl.h>
#include <openssl/sha.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: small_files_floor THREADS [--hash] FILE...\n");
    return 2;
  }
  const int threads = std::atoi(argv[1]);
  int first = 2;
  const bool hash = argc > 2 && std::strcmp(argv[2], "--hash") == 0;
  if (hash) ++first;
  std::atomic<int> next{first};
  std::atomic<unsigned> failures{0};
  std::atomic<unsigned char> sink{0};

  auto work = [&] {
    std::vector<unsigned char> buffer(512 * 1024);
    unsigned char digest[SHA_DIGEST_LENGTH] = {};
    for (int k; (k = next.fetch_add(1, std::memory_order_relaxed)) < argc;) {
      const int fd = ::open(argv[k], O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        failures.fetch_add(1, std::memory_order_relaxed);
        continue;
      }
      SHA_CTX sha;
      if (hash) SHA1_Init(&sha);
      ssize_t n;
      while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
        if (hash) SHA1_Update(&sha, buffer.data(), static_cast<std::size_t>(n));
      if (hash) SHA1_Final(digest, &sha);
      sink.fetch_xor(digest[0], std::memory_order_relaxed);
      ::close(fd);
    }
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  if (failures != 0) {
    std::fprintf(stderr, "small_files_floor: %u files could not be opened\n", failures.load());
    return 1;
  }
  return 0;
}
