// Preloaded into a command under test (LD_PRELOAD): fails its Nth call of one
// function, or every call from the Nth on. Set by the environment:
//
//   TSHA_FAULT_CALL      malloc (the whole family, operator new included),
//                        write, close or fstat
//   TSHA_FAULT_AT        N, from 1, counting only the calls that pass the
//                        filters below
//   TSHA_FAULT_ONWARD    1: the Nth call and every later one fail
//   TSHA_FAULT_ERRNO     the errno given (default ENOMEM for malloc, EIO
//                        otherwise); for write, 0 makes it take nothing
//   TSHA_FAULT_FD        only calls on this descriptor
//   TSHA_FAULT_PATH      only calls on a descriptor open on this file
//   TSHA_FAULT_KIND      regular or directory: only descriptors of that kind
//   TSHA_FAULT_MIN_SIZE  malloc: only requests of at least this many bytes
//   TSHA_FAULT_THREADS   other: only calls off the process's first thread
//   TSHA_FAULT_LOG       at exit, "CALLS FIRED\n" is written to this file:
//                        the calls counted and the faults given
//
// It allocates nothing of its own and reaches the real functions through
// glibc's own names, so it can stand in for malloc from the first call.
// Both stat layouts are wrapped by their own names, on 32-bit systems too.
#undef _FILE_OFFSET_BITS
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
}

namespace {

enum class Call { kNone, kMalloc, kWrite, kClose, kFstat };
enum class Kind { kAny, kRegular, kDirectory };

struct Config {
  Call call = Call::kNone;
  long at = 0;
  bool onward = false;
  int error = 0;
  int fd = -1;
  bool byFile = false;
  dev_t device = 0;
  ino_t inode = 0;
  Kind kind = Kind::kAny;
  std::size_t minSize = 0;
  bool otherThreads = false;
  const char* log = nullptr;
};

Config gConfig;
std::atomic<int> gState{0};  // 0 unread, 1 reading, 2 read
std::atomic<long> gCalls{0};
std::atomic<long> gFired{0};

template <class Fn>
Fn Real(std::atomic<Fn>& cache, const char* name) {
  Fn f = cache.load();
  if (f == nullptr) {
    f = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
    cache.store(f);
  }
  return f;
}

using FstatFn = int (*)(int, struct stat*);
using Fstat64Fn = int (*)(int, struct stat64*);
std::atomic<FstatFn> gRealFstat{nullptr};
std::atomic<Fstat64Fn> gRealFstat64{nullptr};

int RealFstat64(int fd, struct stat64* st) {
  return Real(gRealFstat64, "fstat64")(fd, st);
}

long Number(const char* name, long otherwise) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtol(text, nullptr, 10) : otherwise;
}

void ReadConfig() {
  Config c;
  const char* call = std::getenv("TSHA_FAULT_CALL");
  if (call == nullptr) call = "";
  if (std::strcmp(call, "malloc") == 0) c.call = Call::kMalloc;
  if (std::strcmp(call, "write") == 0) c.call = Call::kWrite;
  if (std::strcmp(call, "close") == 0) c.call = Call::kClose;
  if (std::strcmp(call, "fstat") == 0) c.call = Call::kFstat;
  c.at = Number("TSHA_FAULT_AT", 0);
  c.onward = Number("TSHA_FAULT_ONWARD", 0) != 0;
  c.error = static_cast<int>(Number("TSHA_FAULT_ERRNO", c.call == Call::kMalloc ? ENOMEM : EIO));
  c.fd = static_cast<int>(Number("TSHA_FAULT_FD", -1));
  if (const char* path = std::getenv("TSHA_FAULT_PATH")) {
    struct stat64 st {};
    // Through the system call: close may be the one wrapped.
    const int fd = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path, O_PATH | O_CLOEXEC));
    c.byFile = true;
    if (fd >= 0 && RealFstat64(fd, &st) == 0) {
      c.device = st.st_dev;
      c.inode = st.st_ino;
    } else {
      c.call = Call::kNone;  // nothing to match
    }
    if (fd >= 0) ::syscall(SYS_close, fd);
  }
  if (const char* kind = std::getenv("TSHA_FAULT_KIND")) {
    if (std::strcmp(kind, "regular") == 0) c.kind = Kind::kRegular;
    if (std::strcmp(kind, "directory") == 0) c.kind = Kind::kDirectory;
  }
  c.minSize = static_cast<std::size_t>(Number("TSHA_FAULT_MIN_SIZE", 0));
  const char* threads = std::getenv("TSHA_FAULT_THREADS");
  c.otherThreads = threads != nullptr && std::strcmp(threads, "other") == 0;
  c.log = std::getenv("TSHA_FAULT_LOG");
  gConfig = c;
}

// While the settings are read (the first call, before main), calls made
// meanwhile (dlsym's own allocations) are let through uncounted.
const Config& Settings() {
  static const Config kInactive;
  if (gState.load(std::memory_order_acquire) == 2) return gConfig;
  int unread = 0;
  if (!gState.compare_exchange_strong(unread, 1)) return kInactive;
  ReadConfig();
  gState.store(2, std::memory_order_release);
  return gConfig;
}

bool OnFirstThread() {
  return ::syscall(SYS_gettid) == ::getpid();
}

bool DescriptorMatches(const Config& c, int fd) {
  if (c.fd >= 0 && fd != c.fd) return false;
  if (!c.byFile && c.kind == Kind::kAny) return true;
  struct stat64 st {};
  if (RealFstat64(fd, &st) != 0) return false;
  if (c.byFile && (st.st_dev != c.device || st.st_ino != c.inode)) return false;
  if (c.kind == Kind::kRegular && !S_ISREG(st.st_mode)) return false;
  if (c.kind == Kind::kDirectory && !S_ISDIR(st.st_mode)) return false;
  return true;
}

// Counts a call that passed the filters; true when it is to fail.
bool Strike(const Config& c) {
  if (c.otherThreads && OnFirstThread()) return false;
  const long n = gCalls.fetch_add(1) + 1;
  const bool fail = c.at > 0 && (n == c.at || (c.onward && n > c.at));
  if (fail) gFired.fetch_add(1);
  return fail;
}

bool FailAllocation(std::size_t size) {
  const Config& c = Settings();
  return c.call == Call::kMalloc && size >= c.minSize && Strike(c);
}

bool FailOn(Call call, int fd) {
  const Config& c = Settings();
  return c.call == call && DescriptorMatches(c, fd) && Strike(c);
}

__attribute__((destructor)) void WriteLog() {
  const Config& c = Settings();
  if (c.log == nullptr) return;
  char line[64];
  const int n = std::snprintf(line, sizeof line, "%ld %ld\n", gCalls.load(), gFired.load());
  const int fd = static_cast<int>(
      ::syscall(SYS_openat, AT_FDCWD, c.log, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd < 0) return;
  ::syscall(SYS_write, fd, line, static_cast<std::size_t>(n));
  ::syscall(SYS_close, fd);
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
  if (FailAllocation(size)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
  if (FailAllocation(count * size)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_calloc(count, size);
}

void* realloc(void* old, std::size_t size) {
  if (size != 0 && FailAllocation(size)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_realloc(old, size);
}

void* memalign(std::size_t alignment, std::size_t size) {
  if (FailAllocation(size)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  if (FailAllocation(size)) return ENOMEM;
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}

ssize_t write(int fd, const void* data, std::size_t size) {
  if (FailOn(Call::kWrite, fd)) {
    // Nothing taken, and errno left as no error: the worst a caller meets.
    if (Settings().error == 0) {
      errno = 0;
      return 0;
    }
    errno = Settings().error;
    return -1;
  }
  return ::syscall(SYS_write, fd, data, size);
}

int close(int fd) {
  if (FailOn(Call::kClose, fd)) {
    // Linux frees the descriptor even when close fails.
    ::syscall(SYS_close, fd);
    errno = Settings().error;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_close, fd));
}

int fstat(int fd, struct stat* st) {
  if (FailOn(Call::kFstat, fd)) {
    errno = Settings().error;
    return -1;
  }
  return Real(gRealFstat, "fstat")(fd, st);
}

int fstat64(int fd, struct stat64* st) {
  if (FailOn(Call::kFstat, fd)) {
    errno = Settings().error;
    return -1;
  }
  return RealFstat64(fd, st);
}

}  // extern "C"
