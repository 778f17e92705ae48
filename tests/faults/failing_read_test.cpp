// A file whose k-th read(2) fails, for every k, through HashFile and through
// HashStream over a TFileStream: the error reaches the caller, the file is
// released, what was read before stays absorbed, and Init starts afresh.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <typeinfo>

#include "faults.h"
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
      EXPECT_EQ(typeid(e), typeid(tsha::Exception));
      EXPECT_EQ(e.Message(), "Invalid Stream Object");
    }
  }
}

TEST(FailingRead, EveryFailedReadOfAFileReachesTheCaller) {
  const Bytes data = Message();
  const TempFile file(data);
  const std::string& path = file.Path();
  const std::string whole = Sha1OfPrefix(data, data.size());
  for (const Source& src : kSources) {
    for (const std::size_t maxRead : kMaxReads) {
      SCOPED_TRACE(::testing::Message() << src.Name << ", reads of at most " << maxRead);
      // The reads that bring bytes, the one that finds the end within the
      // last piece, and the one after the last piece that returns 0 again.
      const int dataReads = DataReads(maxRead);
      const int reads = dataReads + 2;
      {
        TSHA sha(nullptr);
        sha.Init();
        const ReadFault none(path, maxRead, 0, 0);
        src.Hash(sha, path);
        EXPECT_EQ(none.Reads(), reads);
        EXPECT_EQ(Hex(sha.Finish()), whole);
      }
      for (int k = 1; k <= reads + 1; ++k) {
        SCOPED_TRACE(::testing::Message() << "EIO at read " << k);
        const int descriptors = OpenDescriptors();
        TSHA sha(nullptr);
        sha.Init();
        {
          const ReadFault fault(path, maxRead, k, EIO);
          if (k <= reads)
            ExpectReadFailure(src, path, [&] { src.Hash(sha, path); });
          else
            src.Hash(sha, path);
          EXPECT_EQ(fault.Reads(), std::min(k, reads));
        }
        EXPECT_EQ(OpenDescriptors(), descriptors);
        EXPECT_TRUE(Unlocked(path)) << "the file is still locked";
        EXPECT_NO_THROW(
            { tsha::TFileStream held(path, tsha::fmOpenReadWrite | tsha::fmShareExclusive); });
        // A piece counts once the Read that fills it returns; a file's Read
        // returns short only after the read that finds the end.
        const std::size_t absorbed =
            k > dataReads + 1 ? kMessageSize : Delivered(maxRead, k - 1) / kPiece * kPiece;
        EXPECT_EQ(Hex(sha.Finish()), Sha1OfPrefix(data, absorbed));

        sha.Init();
        src.Hash(sha, path);
        EXPECT_EQ(Hex(sha.Finish()), whole);
      }
    }
  }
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
