// HashStream over a stream that fails at its k-th read, for every k: the
// failure becomes "Invalid Stream Object", what was read before stays
// absorbed, and Init starts a good message again.
#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <new>
#include <stdexcept>
#include <typeinfo>

#include "faults.h"
#include "tsha/platform/streams.h"

namespace {

using namespace faults_test;
using tsha::TSHA;
using tsha_test::Hex;

// Serves Data in reads of at most MaxRead bytes and runs Fail in place of
// read number FailAt (counted from 1; 0 never fails).
class FailingStream : public tsha::TStream {
 public:
  FailingStream(const Bytes& Data, std::int32_t MaxRead, int FailAt, std::function<void()> Fail)
      : FData(Data), FMaxRead(MaxRead), FFailAt(FailAt), FFail(std::move(Fail)) {}

  std::int32_t Read(void* Buffer, std::int32_t Count) override {
    if (++Reads == FFailAt) FFail();
    const auto n = static_cast<std::int32_t>(
        std::min<std::size_t>({static_cast<std::size_t>(std::max(Count, 0)),
                               static_cast<std::size_t>(FMaxRead), FData.size() - FPos}));
    std::copy_n(FData.data() + FPos, n, static_cast<std::uint8_t*>(Buffer));
    FPos += static_cast<std::size_t>(n);
    return n;
  }
  std::int32_t Write(const void*, std::int32_t) override { return 0; }
  std::int64_t Seek(std::int64_t, tsha::TSeekOrigin) override {
    return static_cast<std::int64_t>(FPos);
  }

  int Reads = 0;

 private:
  const Bytes& FData;
  std::int32_t FMaxRead;
  int FFailAt;
  std::function<void()> FFail;
  std::size_t FPos = 0;
};

struct Failure {
  const char* Name;
  std::function<void()> Raise;
};

const Failure kFailures[] = {
    {"EReadError", [] { throw tsha::EReadError("Stream read error"); }},
    {"std::runtime_error", [] { throw std::runtime_error("disk on fire"); }},
    {"std::bad_alloc", [] { throw std::bad_alloc(); }},
    {"int", [] { throw 42; }},
};

// Full pieces, and short reads that still go on to the end.
const std::int32_t kMaxReads[] = {2048, 1000, 333};

TEST(FailingStream, EveryReadThatFailsBecomesAnInvalidStreamObject) {
  const Bytes data = Message();
  const std::string whole = Sha1OfPrefix(data, data.size());
  for (const std::int32_t maxRead : kMaxReads) {
    // Reads that bring bytes, then the one that finds the end.
    const int reads = static_cast<int>((data.size() + maxRead - 1) / maxRead) + 1;
    for (const Failure& failure : kFailures) {
      for (int k = 1; k <= reads + 1; ++k) {
        SCOPED_TRACE(::testing::Message()
                     << "reads of " << maxRead << ", " << failure.Name << " at read " << k);
        FailingStream stream(data, maxRead, k, failure.Raise);
        TSHA sha(nullptr);
        sha.Init();
        bool raised = false;
        try {
          sha.HashStream(&stream);
        } catch (const tsha::Exception& e) {
          raised = true;
          EXPECT_EQ(dynamic_cast<const tsha::EStreamError*>(&e), nullptr) << "the cause's class";
          EXPECT_STREQ(e.what(), "Invalid Stream Object");
          const auto* nested = dynamic_cast<const std::nested_exception*>(&e);
          EXPECT_TRUE(nested != nullptr && nested->nested_ptr() != nullptr) << "no cause nested";
        }
        EXPECT_EQ(raised, k <= reads);
        EXPECT_EQ(stream.Reads, std::min(k, reads));
        // A read's bytes count once it has returned them.
        const std::size_t absorbed = std::min(
            data.size(), static_cast<std::size_t>(maxRead) * static_cast<std::size_t>(k - 1));
        EXPECT_EQ(Hex(sha.Finish()), Sha1OfPrefix(data, absorbed));

        FailingStream good(data, maxRead, 0, nullptr);
        sha.Init();
        sha.HashStream(&good);
        EXPECT_EQ(Hex(sha.Finish()), whole);
      }
    }
  }
}

}  // namespace
