// HashFile on files large enough to be read on a second thread: the same
// digest, the same reads, the same errors and the same bytes absorbed before
// an error as the loop on the caller's thread alone; a file that shrinks or
// grows while it is read; a caller kept on one CPU.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <thread>
#include <typeinfo>

#include "faults.h"
#include "overlapped_reads.h"
#include "read_interposer.h"
#include "tsha/platform/file_stream.h"

namespace {

using namespace faults_test;
using tsha::TSHA;
using tsha_test::Hex;

constexpr std::size_t kFrom = tsha::detail::kOverlapFrom;
constexpr std::size_t kAhead = tsha::TFileStream::kReadAhead;

const Bytes& Data() {
  static const Bytes data = [] {
    std::mt19937_64 rng(11);
    return tsha_test::RandomBytes(rng, kFrom + 3 * kAhead + 5000);
  }();
  return data;
}

Bytes Prefix(std::size_t Size) {
  return Bytes(Data().begin(), Data().begin() + static_cast<std::ptrdiff_t>(Size));
}

// HashFile's loop on the caller's thread alone, as it runs for a small file.
void OneThreadLoop(TSHA& Sha, const std::string& Path) {
  tsha::TFileStream stream(Path, tsha::fmOpenRead | tsha::fmShareDenyWrite);
  std::uint8_t piece[kPiece];
  for (std::int32_t n; (n = stream.Read(piece, kPiece)) > 0;)
    Sha.Update(piece, static_cast<std::uint32_t>(n));
}

void HashFile(TSHA& Sha, const std::string& Path) {
  Sha.HashFile(Path);
}

struct Outcome {
  std::string Digest;  // of what was absorbed, also when the hash raised
  std::string Error;   // the EReadError's message, if one was raised
  int Reads;
  bool ReadElsewhere;  // some read came from another thread than the caller's
};

// Hash of Path, its reads passing at most MaxRead bytes and read FailAt
// failing with Error; Before runs before each read, with its number.
Outcome Watch(const std::function<void(TSHA&, const std::string&)>& Hash, const std::string& Path,
              std::size_t MaxRead = SIZE_MAX, int FailAt = 0, int Error = EIO,
              const std::function<void(int)>& Before = {}) {
  const std::thread::id caller = std::this_thread::get_id();
  bool elsewhere = false;  // written by the reader, read once it is joined
  const ReadFault fault(Path, MaxRead, FailAt, Error, [&](int Read) {
    if (std::this_thread::get_id() != caller) elsewhere = true;
    if (Before) Before(Read);
  });
  TSHA sha(nullptr);
  sha.Init();
  std::string error;
  try {
    Hash(sha, Path);
  } catch (const tsha::Exception& e) {
    EXPECT_EQ(typeid(e), typeid(tsha::EReadError));
    error = e.Message();
  }
  return {Hex(sha.Finish()), error, fault.Reads(), elsewhere};
}

TEST(OverlappedRead, SizesAroundTheThresholdAndTheSlotsGiveTheSameDigestAndReads) {
  for (const std::size_t size :
       {kFrom - 1, kFrom, kFrom + 1, kFrom + kPiece - 1, kFrom + kAhead - 1, kFrom + kAhead,
        kFrom + kAhead + 1, Data().size()}) {
    SCOPED_TRACE(::testing::Message() << size << " bytes");
    const TempFile file(Prefix(size));
    const Outcome threaded = Watch(HashFile, file.Path());
    const Outcome alone = Watch(OneThreadLoop, file.Path());
    EXPECT_EQ(threaded.Digest, Sha1OfPrefix(Data(), size));
    EXPECT_EQ(threaded.Reads, alone.Reads);
    EXPECT_EQ(threaded.ReadElsewhere, size >= kFrom);
    EXPECT_FALSE(alone.ReadElsewhere);
  }
}

// The k-th read fails, early, midway, at the last bytes, at the end and past
// it: the same error, and the same bytes absorbed, as on one thread.
TEST(OverlappedRead, AFailedReadRaisesAndAbsorbsWhatOneThreadWould) {
  const TempFile file(Data());
  for (const std::size_t maxRead : {SIZE_MAX, std::size_t{100000}}) {
    const int dataReads = static_cast<int>((Data().size() - 1) / std::min(maxRead, kAhead) + 1);
    for (const int k : {1, 2, 5, dataReads / 2, dataReads, dataReads + 1, dataReads + 2}) {
      SCOPED_TRACE(::testing::Message() << "reads of at most " << maxRead << ", EIO at read " << k);
      const int descriptors = OpenDescriptors();
      const Outcome threaded = Watch(HashFile, file.Path(), maxRead, k);
      EXPECT_EQ(OpenDescriptors(), descriptors);
      EXPECT_TRUE(Unlocked(file.Path())) << "the file is still locked";
      const Outcome alone = Watch(OneThreadLoop, file.Path(), maxRead, k);
      EXPECT_EQ(threaded.Error, "Cannot read file \"" + file.Path() + "\". Input/output error");
      EXPECT_EQ(threaded.Error, alone.Error);
      EXPECT_EQ(threaded.Digest, alone.Digest);
      EXPECT_EQ(threaded.Reads, alone.Reads);
      EXPECT_TRUE(threaded.ReadElsewhere);
    }
  }
}

TEST(OverlappedRead, AnInterruptedReadIsMadeAgain) {
  const TempFile file(Data());
  const Outcome threaded = Watch(HashFile, file.Path(), SIZE_MAX, 3, EINTR);
  EXPECT_EQ(threaded.Error, "");
  EXPECT_EQ(threaded.Digest, Sha1OfPrefix(Data(), Data().size()));
}

// Another program truncates or extends the file before read 10, when 9 reads
// of kAhead bytes have been made: no signal, no error, and the digest of the
// bytes the reads found.
TEST(OverlappedRead, AFileThatShrinksOrGrowsWhileReadGivesTheBytesRead) {
  const std::size_t position = 9 * kAhead;
  const Bytes more(kAhead + 3, 0x5A);
  Bytes grown = Data();
  grown.insert(grown.end(), more.begin(), more.end());
  const struct {
    const char* Name;
    std::function<void(const std::string&)> Change;
    Bytes Expected;
  } cases[] = {
      {"shrinks behind the reads",
       [](const std::string& Path) { ASSERT_EQ(::truncate(Path.c_str(), 1 << 20), 0); },
       Prefix(position)},
      {"shrinks ahead of the reads",
       [&](const std::string& Path) { ASSERT_EQ(::truncate(Path.c_str(), position + 5000), 0); },
       Prefix(position + 5000)},
      {"grows",
       [&](const std::string& Path) {
         const int fd = ::open(Path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::write(fd, more.data(), more.size()), static_cast<ssize_t>(more.size()));
         ::close(fd);
       },
       grown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TempFile file(Data());
    const Outcome threaded = Watch(HashFile, file.Path(), SIZE_MAX, 0, 0, [&](int Read) {
      if (Read == 10) c.Change(file.Path());
    });
    EXPECT_EQ(threaded.Error, "");
    EXPECT_EQ(threaded.Digest, Sha1OfPrefix(c.Expected, c.Expected.size()));
    EXPECT_TRUE(threaded.ReadElsewhere);
  }
}

// Its reader could only take turns with it on that CPU: no thread is started.
TEST(OverlappedRead, ACallerKeptOnOneCpuReadsOnItsOwnThread) {
  const TempFile file(Data());
  cpu_set_t before, one;
  ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof before, &before), 0);
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
  const Outcome kept = Watch(HashFile, file.Path());
  ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof before, &before), 0);
  EXPECT_EQ(kept.Digest, Sha1OfPrefix(Data(), Data().size()));
  EXPECT_FALSE(kept.ReadElsewhere);
}

}  // namespace
