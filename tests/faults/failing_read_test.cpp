// A file whose k-th read fails, for every k, by the interposer or by a FUSE
// file system, through HashFile, HashStream over a TFileStream and the tsha
// command: the error reaches the caller, the file is released, what was read
// before stays absorbed, and Init starts afresh. Also a failed lock at open,
// and interrupted reads.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <typeinfo>
#include <vector>

#include "faults.h"
#include "fuse_file.h"
#include "read_interposer.h"
#include "tsha/platform/file_stream.h"

namespace {

using namespace faults_test;
using tsha::TSHA;
using tsha_test::Hex;

struct Source {
  const char* Name;
  bool OwnsFile;  // HashFile opens and must release the file itself
  std::function<void(TSHA&, const std::string&)> Hash;
};

const Source kSources[] = {
    {"HashFile", true, [](TSHA& Sha, const std::string& Path) { Sha.HashFile(Path); }},
    {"HashStream", false,
     [](TSHA& Sha, const std::string& Path) {
       tsha::TFileStream stream(Path, tsha::fmOpenRead | tsha::fmShareDenyWrite);
       Sha.HashStream(&stream);
     }},
};

// What the system hands over per read: all that is asked, or less.
const std::size_t kMaxReads[] = {SIZE_MAX, 2048, 1000, 333};

// Reads that bring the message's bytes.
int DataReads(std::size_t MaxRead) {
  return static_cast<int>((kMessageSize - 1) / MaxRead + 1);
}

// Bytes the first Reads reads deliver.
std::size_t Delivered(std::size_t MaxRead, int Reads) {
  return Reads >= DataReads(MaxRead) ? kMessageSize : MaxRead * static_cast<std::size_t>(Reads);
}

// The failure each source must raise for a read that fails with EIO.
void ExpectReadFailure(const Source& Src, const std::string& Path,
                       const std::function<void()>& Call) {
  try {
    Call();
    ADD_FAILURE() << "nothing raised";
  } catch (const tsha::Exception& e) {
    if (Src.OwnsFile) {
      EXPECT_EQ(typeid(e), typeid(tsha::EReadError));
      EXPECT_EQ(e.Message(), "Cannot read file \"" + Path + "\". Input/output error");
    } else {
      // HashStream's own Exception, with the read error nested as its cause.
      EXPECT_EQ(dynamic_cast<const tsha::EReadError*>(&e), nullptr);
      EXPECT_EQ(e.Message(), "Invalid Stream Object");
      try {
        std::rethrow_if_nested(e);
        ADD_FAILURE() << "no cause nested";
      } catch (const tsha::EReadError& cause) {
        EXPECT_EQ(cause.Message(), "Cannot read file \"" + Path + "\". Input/output error");
      }
    }
  }
}

// Fails read number K (0 never) of the file from now on, and counts its reads.
struct Fault {
  std::function<void(int K)> FailAt;
  std::function<int()> Reads;
};

// For every k, source and size of read: the k-th read of Path fails.
void SweepEveryRead(const std::string& Path, const Bytes& Data, const Fault& At,
                    const std::vector<std::size_t>& MaxReads,
                    const std::function<void(std::size_t)>& LimitReadsTo) {
  const std::string whole = Sha1OfPrefix(Data, Data.size());
  for (const Source& src : kSources) {
    for (const std::size_t maxRead : MaxReads) {
      SCOPED_TRACE(::testing::Message() << src.Name << ", reads of at most " << maxRead);
      LimitReadsTo(maxRead);
      // The reads that bring bytes, the one that finds the end within the
      // last piece, and the one after the last piece that returns 0 again.
      const int dataReads = DataReads(maxRead);
      const int reads = dataReads + 2;
      {
        TSHA sha(nullptr);
        sha.Init();
        At.FailAt(0);
        src.Hash(sha, Path);
        EXPECT_EQ(At.Reads(), reads);
        EXPECT_EQ(Hex(sha.Finish()), whole);
      }
      for (int k = 1; k <= reads + 1; ++k) {
        SCOPED_TRACE(::testing::Message() << "EIO at read " << k);
        const int descriptors = OpenDescriptors();
        TSHA sha(nullptr);
        sha.Init();
        At.FailAt(k);
        if (k <= reads)
          ExpectReadFailure(src, Path, [&] { src.Hash(sha, Path); });
        else
          src.Hash(sha, Path);
        EXPECT_EQ(At.Reads(), std::min(k, reads));
        At.FailAt(0);
        EXPECT_EQ(OpenDescriptors(), descriptors);
        EXPECT_TRUE(Unlocked(Path)) << "the file is still locked";
        EXPECT_NO_THROW(
            { tsha::TFileStream held(Path, tsha::fmOpenReadWrite | tsha::fmShareExclusive); });
        // A piece counts once the Read that fills it returns; a file's Read
        // returns short only after the read that finds the end.
        const std::size_t absorbed =
            k > dataReads + 1 ? kMessageSize : Delivered(maxRead, k - 1) / kPiece * kPiece;
        EXPECT_EQ(Hex(sha.Finish()), Sha1OfPrefix(Data, absorbed));

        sha.Init();
        src.Hash(sha, Path);
        EXPECT_EQ(Hex(sha.Finish()), whole);
      }
    }
  }
}

// read(2) itself fails, through the interposer.
TEST(FailingRead, EveryFailedReadOfAFileReachesTheCaller) {
  const Bytes data = Message();
  const TempFile file(data);
  std::size_t limit = SIZE_MAX;
  std::optional<ReadFault> fault;
  SweepEveryRead(file.Path(), data,
                 {[&](int K) {
                    fault.reset();
                    fault.emplace(file.Path(), limit, K, EIO);
                  },
                  [&] { return fault->Reads(); }},
                 {kMaxReads, kMaxReads + std::size(kMaxReads)},
                 [&](std::size_t MaxRead) { limit = MaxRead; });
}

// A file system answers a read request with EIO: the kernel's own error path.
TEST(FailingRead, EveryFailedReadOfAFuseFileReachesTheCaller) {
  const Bytes data = Message();
  // The file system caps each request at the size of the read asked.
  for (const std::size_t maxRead : {std::size_t{1} << 20, std::size_t{1000}}) {
    FuseFile file(data, maxRead);
    if (!file.Mounted()) GTEST_SKIP() << "no FUSE file system here (" << file.Why() << ")";
    SweepEveryRead(file.Path(), data,
                   {[&](int K) { file.FailAt(K); }, [&] { return file.Reads(); }}, {maxRead},
                   [](std::size_t) {});
  }
}

// Its third read request of five fails, whatever sizes the command asks for.
TEST(FailingRead, TheCommandReportsAFailingFuseFile) {
  FuseFile file(Message(), 1000);
  if (!file.Mounted()) GTEST_SKIP() << "no FUSE file system here (" << file.Why() << ")";
  ExpectCommandRefuses(file.Path(), [&] { file.FailAt(3); });
  EXPECT_GE(file.Reads(), 3);
}

// A large file alone that the system will not map (a FUSE file opened for
// direct I/O) is read instead: the same digest, and its failure reported.
TEST(FailingRead, ALargeFileThatCannotBeMappedIsReadInstead) {
  std::mt19937_64 rng(25);
  const Bytes data = tsha_test::RandomBytes(rng, (9 << 20) + 5);
  FuseFile file(data, 1000);
  if (!file.Mounted()) GTEST_SKIP() << "no FUSE file system here (" << file.Why() << ")";
  const TempFile scratch(Bytes{});
  const CommandRun whole = RunCommand(scratch, {file.Path()});
  EXPECT_EQ(whole.Status, 0) << whole.Err;
  EXPECT_EQ(whole.Out, Lower(Sha1OfPrefix(data, data.size())) + "  " + file.Path() + "\n");
  file.FailAt(3);
  const CommandRun failed = RunCommand(scratch, {file.Path()});
  EXPECT_NE(failed.Status, 0);
  EXPECT_EQ(failed.Out, "");
  EXPECT_EQ(failed.Err, "tsha: " + file.Path() + ": Input/output error\n");
}

// Standard input that fails part-way is reported as "-".
TEST(FailingRead, TheCommandReportsFailingStandardInput) {
  FuseFile file(Message(), 1000);
  if (!file.Mounted()) GTEST_SKIP() << "no FUSE file system here (" << file.Why() << ")";
  const TempFile scratch(Bytes{});
  file.FailAt(3);
  const CommandRun r = RunCommand(scratch, {"-"}, file.Path());
  EXPECT_NE(r.Status, 0);
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(r.Err.rfind("tsha: -: ", 0), 0u) << r.Err;
  EXPECT_GE(file.Reads(), 3);
}

// A Read that fails takes nothing: the position stays where the last Read
// left it, and reading on once the fault has passed gives every byte once.
TEST(FailingRead, AFailedReadOfAFileStreamLosesNothing) {
  const Bytes data = Message();
  const TempFile file(data);
  for (const std::size_t maxRead : kMaxReads) {
    for (int k = 1; k <= DataReads(maxRead) + 1; ++k) {
      SCOPED_TRACE(::testing::Message() << "reads of at most " << maxRead << ", EIO at read " << k);
      tsha::TFileStream stream(file.Path(), tsha::fmOpenRead);
      Bytes got;
      std::uint8_t buffer[kPiece];
      std::optional<ReadFault> fault(std::in_place, file.Path(), maxRead, k, EIO);
      for (;;) {
        std::int32_t n;
        try {
          n = stream.Read(buffer, sizeof buffer);
        } catch (const tsha::EReadError&) {
          EXPECT_EQ(stream.Position(), static_cast<std::int64_t>(got.size()));
          fault.reset();
          continue;
        }
        if (n == 0) break;
        got.insert(got.end(), buffer, buffer + n);
      }
      EXPECT_EQ(got, data);
    }
  }
}

// The open itself fails after the descriptor exists (a file system without
// locks): the open error propagates, nothing is hashed, nothing stays open.
TEST(FailingRead, AFailedLockReleasesTheFile) {
  const Bytes data = Message();
  const TempFile file(data);
  const int descriptors = OpenDescriptors();
  TSHA sha(nullptr);
  sha.Init();
  {
    const FlockFault noLocks(file.Path(), ENOLCK);
    try {
      sha.HashFile(file.Path());
      ADD_FAILURE() << "nothing raised";
    } catch (const tsha::EFOpenError& e) {
      EXPECT_EQ(e.Message(), "Cannot open file \"" + file.Path() + "\". No locks available");
    }
  }
  EXPECT_EQ(OpenDescriptors(), descriptors);
  EXPECT_EQ(Hex(sha.Finish()), Sha1OfPrefix(data, 0));
  sha.Init();
  sha.HashFile(file.Path());
  EXPECT_EQ(Hex(sha.Finish()), Sha1OfPrefix(data, data.size()));
}

// An interrupted read is not a failure: it is made again, whichever it is.
TEST(FailingRead, InterruptedReadsAreRetried) {
  const Bytes data = Message();
  const TempFile file(data);
  const std::string whole = Sha1OfPrefix(data, data.size());
  for (const Source& src : kSources) {
    for (const std::size_t maxRead : kMaxReads) {
      const int reads = DataReads(maxRead) + 2;
      for (int k = 1; k <= reads; ++k) {
        SCOPED_TRACE(::testing::Message()
                     << src.Name << ", reads of at most " << maxRead << ", EINTR at read " << k);
        TSHA sha(nullptr);
        sha.Init();
        const ReadFault fault(file.Path(), maxRead, k, EINTR);
        EXPECT_NO_THROW(src.Hash(sha, file.Path()));
        EXPECT_EQ(fault.Reads(), reads + 1);
        EXPECT_EQ(Hex(sha.Finish()), whole);
      }
    }
  }
}

}  // namespace
