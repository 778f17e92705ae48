// HashStream: the reads it makes, where it starts and stops, and the one
// exception it raises for anything that goes wrong.
#include <gtest/gtest.h>

#include <exception>
#include <new>

#include "fixtures.h"
#include "tsha/platform/handle_stream.h"

namespace {

using namespace sources_test;
using tsha::TSHA;
using tsha_test::Hex;
using Calls = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Every read asks for 2048 bytes; reading ends at the first read that returns 0.
TEST(HashStream, ReadsPiecesOf2048UntilAReadReturnsZero) {
  const struct {
    std::size_t Size;
    Calls Expected;
  } cases[] = {
      {0, {{2048, 0}}},
      {1, {{2048, 1}, {2048, 0}}},
      {2047, {{2048, 2047}, {2048, 0}}},
      {2048, {{2048, 2048}, {2048, 0}}},
      {4096, {{2048, 2048}, {2048, 2048}, {2048, 0}}},
      {5000, {{2048, 2048}, {2048, 2048}, {2048, 904}, {2048, 0}}},
  };
  std::mt19937_64 rng(5);
  for (const auto& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.Size));
    const Bytes data = tsha_test::RandomBytes(rng, c.Size);
    tsha::TMemoryStream memory;
    Fill(memory, data);
    ProbeStream probe(memory);
    TSHA sha(nullptr);
    sha.Init();
    sha.HashStream(&probe);
    EXPECT_EQ(probe.Calls, c.Expected);
    // Whole pieces leave the state that the bytes one at a time leave.
    TSHA byBytes(nullptr);
    byBytes.Init();
    for (const std::uint8_t b : data) byBytes.HashByte(b);
    EXPECT_EQ(StateOf(sha), StateOf(byBytes));
    EXPECT_EQ(Hex(sha.Finish()), Hex(Sha1Of(data)));
  }
}

TEST(HashStream, StartsAtThePositionAndLeavesItAtTheEnd) {
  std::mt19937_64 rng(6);
  const Bytes data = tsha_test::RandomBytes(rng, 3000);
  tsha::TMemoryStream memory;
  Fill(memory, data);
  memory.SetPosition(10);
  TSHA sha(nullptr);
  sha.Init();
  sha.HashStream(&memory);
  EXPECT_EQ(memory.Position(), 3000);
  EXPECT_EQ(Hex(sha.Finish()), Hex(Sha1Of(Bytes(data.begin() + 10, data.end()))));
}

// Expects "Invalid Stream Object" from Call, and returns what its nested
// cause is: "none", or the cause's kind and text.
std::string ExpectInvalidStreamObject(const std::function<void()>& Call) {
  try {
    Call();
    ADD_FAILURE() << "nothing raised";
  } catch (const tsha::Exception& e) {
    EXPECT_STREQ(e.what(), "Invalid Stream Object");
    // An Exception of its own, whatever arose: a handler for the cause's
    // class does not take it.
    EXPECT_EQ(dynamic_cast<const tsha::EStreamError*>(&e), nullptr);
    try {
      std::rethrow_if_nested(e);
      return "none";
    } catch (const tsha::EReadError& cause) {
      return std::string("EReadError: ") + cause.what();
    } catch (const std::bad_alloc&) {
      return "std::bad_alloc";
    } catch (const std::exception& cause) {
      return std::string("std::exception: ") + cause.what();
    } catch (int cause) {
      return "int " + std::to_string(cause);
    }
  }
  return "nothing raised";
}

TEST(HashStream, NullStreamIsAnInvalidStreamObject) {
  TSHA sha(nullptr);
  sha.Init();
  const std::string before = StateOf(sha);
  EXPECT_EQ(ExpectInvalidStreamObject([&] { sha.HashStream(nullptr); }), "none");
  EXPECT_EQ(StateOf(sha), before);
}

// Whatever a read raises becomes "Invalid Stream Object", with the cause
// nested in it; the bytes absorbed before it stay absorbed.
TEST(HashStream, AnyFailureWhileReadingIsAnInvalidStreamObject) {
  const std::vector<std::pair<const char*, std::function<void()>>> failures = {
      {"EReadError: Stream read error", [] { throw tsha::EReadError("Stream read error"); }},
      {"std::exception: disk on fire", [] { throw std::runtime_error("disk on fire"); }},
      {"std::bad_alloc", [] { throw std::bad_alloc(); }},
      {"int 42", [] { throw 42; }},
  };
  std::mt19937_64 rng(7);
  const Bytes data = tsha_test::RandomBytes(rng, 5000);
  for (const auto& [name, fail] : failures) {
    SCOPED_TRACE(name);
    tsha::TMemoryStream memory;
    Fill(memory, data);
    ProbeStream probe(memory, 1000);
    probe.FailAt = 3000;
    probe.Fail = fail;
    TSHA sha(nullptr);
    sha.Init();
    EXPECT_EQ(ExpectInvalidStreamObject([&] { sha.HashStream(&probe); }), name);
    EXPECT_EQ(Hex(sha.Finish()), Hex(Sha1Of(Bytes(data.begin(), data.begin() + 3000))));
  }
}

// A stream that claims more bytes than it was asked for would have them taken
// from beyond the buffer.
class OverclaimingStream : public tsha::TMemoryStream {
 public:
  std::int32_t Read(void* Buffer, std::int32_t Count) override {
    return TMemoryStream::Read(Buffer, Count) > 0 ? Count + 1 : 0;
  }
};

TEST(HashStream, BrokenStreamsAreInvalidStreamObjects) {
  {
    OverclaimingStream stream;
    Fill(stream, Bytes(5000, 1));
    TSHA sha(nullptr);
    sha.Init();
    const std::string before = StateOf(sha);
    EXPECT_EQ(ExpectInvalidStreamObject([&] { sha.HashStream(&stream); }),
              "EReadError: Stream read returned more bytes than asked for");
    EXPECT_EQ(StateOf(sha), before);
  }
  {
    const int fd = NextFreeFd();  // closed: reading it fails with EBADF
    tsha::THandleStream stream(fd);
    TSHA sha(nullptr);
    sha.Init();
    EXPECT_EQ(ExpectInvalidStreamObject([&] { sha.HashStream(&stream); }).rfind("EReadError: ", 0),
              0u);
  }
}

}  // namespace
