#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <memory>
#include <thread>

#include "map_ahead.h"
#include "tsha/collision.h"

namespace tsha::cmd {
namespace {

// The file is mapped a window at a time, at most two at once, so that a
// 32-bit process hashes a file of any size.
constexpr std::uint64_t kWindow = std::uint64_t{64} << 20;
static_assert(kWindow % kMappedPiece == 0);
constexpr std::uint64_t kStopped = ~std::uint64_t{0};     // hashed: the hashing thread has left
constexpr std::uint64_t kEnded = std::uint64_t{1} << 63;  // ready: nothing more gets mapped

// The piece a thread is reading (the hashing thread, or the mapping thread
// as it filters). A page of it that the file no longer holds (cut while
// mapped) raises SIGBUS on that thread.
struct Reading {
  std::byte* begin;
  std::byte* end;
  volatile sig_atomic_t cut;
};
constinit thread_local Reading* tReading = nullptr;
struct sigaction gPrevious;
std::uintptr_t gPageSize = 0;

// A fault inside the piece being read turns the rest of the piece into
// zeros, so that the hash (or the filter) runs on to the piece's end
// untouched (no jump out of it) and the thread, seeing cut, reports the file
// as shrunk. Any
// other fault gets the disposition from before: it repeats on return.
void OnBus(int, siginfo_t* info, void*) {
  const int saved = errno;
  Reading* const reading = tReading;
  auto* const at = static_cast<std::byte*>(info->si_addr);
  if (reading != nullptr && at >= reading->begin && at < reading->end) {
    auto* const page =
        reinterpret_cast<std::byte*>(reinterpret_cast<std::uintptr_t>(at) & ~(gPageSize - 1));
    // mmap is a bare system call here: safe in a handler. The range lies in
    // the window's mapping, so nothing else is replaced.
    if (::mmap(page, static_cast<std::size_t>(reading->end - page), PROT_READ,
               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
      reading->cut = 1;
      errno = saved;
      return;
    }
  }
  ::sigaction(SIGBUS, &gPrevious, nullptr);
  errno = saved;
}

bool CatchingCuts() {
  static const bool installed = [] {
    gPageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = OnBus;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;
    return ::sigaction(SIGBUS, &action, &gPrevious) == 0;
  }();
  return installed;
}

// Points the handler at a piece while this thread reads it.
struct Watch {
  explicit Watch(Reading* r) {
    tReading = r;
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
  ~Watch() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    tReading = nullptr;
  }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
};

struct Window {
  std::byte* base = nullptr;
  std::uint64_t from = 0;  // the file offset at base
  std::size_t length = 0;
};

}  // namespace

bool MapsLargeFiles() {
  return true;
}

MappedOutcome HashMapped(int fd, std::uint64_t begin, std::uint64_t end,
                         const MappedConsumer& consume, bool filter) {
  MappedOutcome outcome;
  if (begin >= end || !CatchingCuts()) return outcome;
  const std::uint64_t pageMask = gPageSize - 1;
  // Piece k ends at a multiple of kMappedPiece (or at end): page-aligned but
  // for the file's last, and never across a window's edge.
  const std::uint64_t first = begin / kMappedPiece;
  const std::uint64_t count = (end - 1) / kMappedPiece + 1 - first;
  const auto pieceBegin = [&](std::uint64_t k) {
    return std::max(begin, (first + k) * kMappedPiece);
  };
  const auto pieceEnd = [&](std::uint64_t k) {
    return std::min(end, (first + k + 1) * kMappedPiece);
  };

  std::atomic<std::uint64_t> ready{0};   // pieces mapped and populated, | kEnded at the last
  std::atomic<std::uint64_t> hashed{0};  // pieces handed on, or kStopped
  std::array<std::byte*, kPiecesAhead> at{};
  std::atomic<bool> cutAhead{false};  // the mapping thread found the file cut
  // The filter's words for the pieces in flight: 16 KiB each.
  constexpr std::size_t kMasksPerPiece = kMappedPiece / 64;
  const std::unique_ptr<std::uint32_t[]> masks(
      filter ? new std::uint32_t[kPiecesAhead * kMasksPerPiece] : nullptr);

  // Maps, populates and drops; the hashing thread makes no system call but
  // to wait for it, which it seldom does: populating outruns any hash.
  std::thread helper([&] {
    std::array<Window, 2> windows;  // oldest first; pieces in flight span two at most
    std::size_t mapped = 0;
    std::uint64_t dropped = 0;
    const auto drop = [&](std::uint64_t upTo) {
      for (; dropped < upTo; ++dropped) {
        Window& w = windows[0];
        const std::uint64_t to = pieceEnd(dropped);
        if (to == w.from + w.length) {
          ::munmap(w.base, w.length);
          windows[0] = windows[1];
          --mapped;
        } else {
          const std::uint64_t from = std::max(w.from, pieceBegin(dropped) & ~pageMask);
          ::madvise(w.base + (from - w.from), static_cast<std::size_t>(to - from), MADV_DONTNEED);
        }
      }
    };
    std::uint64_t k = 0;
    for (; k < count; ++k) {
      std::uint64_t h = hashed.load(std::memory_order_acquire);
      while (h != kStopped) {
        drop(h);
        if (k < h + kPiecesAhead) break;
        hashed.wait(h, std::memory_order_acquire);
        h = hashed.load(std::memory_order_acquire);
      }
      if (h == kStopped) break;
      const std::uint64_t from = pieceBegin(k);
      if (mapped == 0 || from >= windows[mapped - 1].from + windows[mapped - 1].length) {
        const std::uint64_t wFrom = std::max(begin & ~pageMask, from / kWindow * kWindow);
        const std::uint64_t wTo = std::min(end, (from / kWindow + 1) * kWindow);
        const auto length = static_cast<std::size_t>(wTo - wFrom);
        void* const base =
            ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(wFrom));
        if (base == MAP_FAILED) break;  // the hashing thread reads on from here
        ::madvise(base, length, MADV_SEQUENTIAL);
        windows[mapped++] = {static_cast<std::byte*>(base), wFrom, length};
      }
      const Window& w = windows[mapped - 1];
      const std::uint64_t pageFrom = from & ~pageMask;
      // A failure only leaves the faults to the hashing thread (or, past a
      // cut, its SIGBUS).
      ::madvise(w.base + (pageFrom - w.from), static_cast<std::size_t>(pieceEnd(k) - pageFrom),
                MADV_POPULATE_READ);
      std::byte* const data = w.base + (from - w.from);
      if (filter) {
        const auto size = static_cast<std::size_t>(pieceEnd(k) - from);
        Reading reading{data, data + size, 0};
        {
          const Watch watch(&reading);
          TCollisionDetector::FilterAhead(data, size, from - begin,
                                          masks.get() + k % kPiecesAhead * kMasksPerPiece);
        }
        if (reading.cut != 0) {
          cutAhead.store(true, std::memory_order_relaxed);  // published by ready
          break;
        }
      }
      at[k % kPiecesAhead] = data;
      ready.store(k + 1, std::memory_order_release);
      ready.notify_one();
    }
    ready.store(k | kEnded, std::memory_order_release);
    ready.notify_one();
    for (std::uint64_t h = hashed.load(std::memory_order_acquire); h != kStopped;
         h = hashed.load(std::memory_order_acquire))
      hashed.wait(h, std::memory_order_acquire);
    for (std::size_t k2 = 0; k2 < mapped; ++k2) ::munmap(windows[k2].base, windows[k2].length);
  });
  // However the hashing ends (an exception from consume too), the helper
  // unmaps everything before this returns.
  struct Stop {
    std::atomic<std::uint64_t>& hashed;
    std::thread& helper;
    ~Stop() {
      hashed.store(kStopped, std::memory_order_release);
      hashed.notify_one();
      helper.join();
    }
  } stop{hashed, helper};

  for (std::uint64_t k = 0; k < count; ++k) {
    std::uint64_t r = ready.load(std::memory_order_acquire);
    while ((r & ~kEnded) <= k && (r & kEnded) == 0) {
      ready.wait(r, std::memory_order_acquire);
      r = ready.load(std::memory_order_acquire);
    }
    if ((r & ~kEnded) <= k) {
      outcome.shrank = cutAhead.load(std::memory_order_relaxed);
      break;
    }
    std::byte* const data = at[k % kPiecesAhead];
    const auto size = static_cast<std::size_t>(pieceEnd(k) - pieceBegin(k));
    Reading reading{data, data + size, 0};
    {
      const Watch watch(&reading);
      consume(std::span<const std::byte>(data, size),
              filter ? masks.get() + k % kPiecesAhead * kMasksPerPiece : nullptr);
    }
    if (reading.cut != 0) {
      outcome.shrank = true;
      break;
    }
    outcome.consumed += size;
    hashed.store(k + 1, std::memory_order_release);
    hashed.notify_one();
  }
  return outcome;
}

}  // namespace tsha::cmd
