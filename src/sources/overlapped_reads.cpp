#include "overlapped_reads.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace tsha::detail {
namespace {

// A few slots that fit in a core's cache beside the stream's read-ahead, so
// the hasher reads them from cache; big enough that the threads meet rarely.
constexpr int kSlots = 4;
constexpr std::int32_t kSlotSize = 256 * 1024;
static_assert(kSlotSize % kPieceSize == 0);
// The reader, once the ring is full, sleeps until this many slots are free.
constexpr int kRefill = 2;

// The slots and who holds them. The reader fills slot i % kSlots with the
// pieces of number i, the hasher empties them in the same order.
class TRing {
 public:
  // The reader's side: fills slots until the end, a failure or a stop.
  void Fill(TStream& Stream) {
    for (std::int64_t i = 0;; ++i) {
      {
        std::unique_lock lock(FMutex);
        if (FFilled - FEmptied == kSlots) {
          FReaderSleeps = true;
          FFreed.wait(lock, [&] { return FStop || FFilled - FEmptied <= kSlots - kRefill; });
          FReaderSleeps = false;
        }
        if (FStop) return;
      }
      std::uint8_t* slot = Slot(i);
      std::int32_t count = 0;
      bool end = false;
      std::exception_ptr failure;
      try {
        // ReadPieces' reads, each piece in its place in the slot.
        while (count < kSlotSize) {
          const std::int32_t n = Stream.Read(slot + count, kPieceSize);
          if (n <= 0) {
            end = true;
            break;
          }
          if (n > kPieceSize) throw EReadError("Stream read returned more bytes than asked for");
          count += n;
          // A short piece leaves too little room for a whole one.
          if (kSlotSize - count < kPieceSize) break;
        }
      } catch (...) {
        failure = std::current_exception();
        end = true;
      }
      std::lock_guard lock(FMutex);
      FCount[i % kSlots] = count;
      ++FFilled;
      FEnded = end;
      FFailure = failure;
      if (FHasherSleeps) FReady.notify_one();
      if (end) return;
    }
  }

  // The hasher's side: empties slots until the reader has ended.
  void Empty(const TAbsorbBytes& Absorb) {
    for (std::int64_t i = 0;; ++i) {
      std::int32_t count;
      {
        std::unique_lock lock(FMutex);
        if (FFilled == i) {
          FHasherSleeps = true;
          FReady.wait(lock, [&] { return FFilled > i || FEnded; });
          FHasherSleeps = false;
        }
        if (FFilled == i) {
          if (FFailure) std::rethrow_exception(FFailure);
          return;
        }
        count = FCount[i % kSlots];
      }
      if (count > 0) Absorb(Slot(i), static_cast<std::uint32_t>(count));
      std::lock_guard lock(FMutex);
      ++FEmptied;
      if (FReaderSleeps && FFilled - FEmptied <= kSlots - kRefill) FFreed.notify_one();
    }
  }

  void Stop() {
    std::lock_guard lock(FMutex);
    FStop = true;
    FFreed.notify_one();
  }

 private:
  std::uint8_t* Slot(std::int64_t I) { return FBytes.get() + (I % kSlots) * kSlotSize; }

  std::unique_ptr<std::uint8_t[]> FBytes{new std::uint8_t[kSlots * kSlotSize]};  // uninitialised
  std::mutex FMutex;
  std::condition_variable FReady, FFreed;
  // Guarded by FMutex; the slots' bytes pass with FFilled and FEmptied.
  std::int32_t FCount[kSlots] = {};
  std::int64_t FFilled = 0, FEmptied = 0;
  bool FEnded = false, FStop = false, FReaderSleeps = false, FHasherSleeps = false;
  std::exception_ptr FFailure;
};

}  // namespace

bool ReadOverlapped(TStream& Stream, const TAbsorbBytes& Absorb) {
  TRing ring;
  std::thread reader;
  try {
    reader = std::thread([&] { ring.Fill(Stream); });
  } catch (const std::system_error&) {
    return false;
  }
  struct TJoin {
    TRing& Ring;
    std::thread& Reader;
    ~TJoin() {
      Ring.Stop();
      Reader.join();
    }
  } join{ring, reader};
  ring.Empty(Absorb);
  return true;
}

}  // namespace tsha::detail
