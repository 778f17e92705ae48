// Every source adds its bytes to the message in progress: any chain of them
// gives the digest of the concatenation, whatever the reads deliver at a time.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "fixtures.h"
#include "tsha/platform/file_stream.h"
#include "tsha_test/model.h"

namespace {

using namespace sources_test;
using tsha::TSHA;
using tsha_test::Hex;

// A chain is a list of steps. The test cuts one random message into pieces of the steps' lengths,
// Feed sends each piece through the source its Kind picks, and the digest must equal the model's
// for the uncut message.
enum Kind { kUpdate, kString, kBytes, kFile, kMemory, kShortReads, kPipe, kFifo };

struct Step {
  Kind Source;
  std::size_t Length;
  // A kShortReads step needs a positive value here: with 0 the probe would return 0 bytes, which
  // HashStream takes as the end of the stream.
  std::int32_t MaxRead = 0;  // kShortReads: bytes per read
};

struct Chain {
  const char* Name;
  std::vector<Step> Steps;
};

// Feeds Part through one source.
void Feed(TSHA& Sha, const Step& Step, const Bytes& Part, const TempDir& Dir, int Index) {
  switch (Step.Source) {
    case kUpdate:
      Sha.Update(Part.data(), static_cast<std::uint32_t>(Part.size()));
      break;
    case kString:
      Sha.HashString(tsha::AnsiString(Part.begin(), Part.end()));
      break;
    case kBytes:
      for (const std::uint8_t b : Part) Sha.HashByte(b);
      break;
    case kFile:
      Sha.HashFile(Dir.Write("part" + std::to_string(Index), Part));
      break;
    case kMemory:
    case kShortReads: {
      tsha::TMemoryStream memory;
      Fill(memory, Part);
      // A cap of INT32_MAX never cuts a request short, so a kMemory step differs from kShortReads
      // only in getting whole reads.
      ProbeStream probe(memory, Step.Source == kShortReads ? Step.MaxRead : INT32_MAX);
      Sha.HashStream(&probe);
      break;
    }
    case kPipe: {
      // Declared before the stream so that it is destroyed after it: the read end stays open for
      // as long as the stream uses it.
      DribbledPipe pipe(Part);
      tsha::THandleStream stream(pipe.ReadFd);
      Sha.HashStream(&stream);
      break;
    }
    case kFifo: {
      const std::string path = Dir.Path("fifo" + std::to_string(Index));
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      // Opening a FIFO waits for the other end, so the writer must already be on its own thread
      // when HashFile opens the path to read; on one thread both opens would wait forever.
      FifoFeeder feeder(path, Part);
      Sha.HashFile(path);
      break;
    }
  }
}

// The last chain crosses block boundaries unevenly. After 100 + 3 bytes, 39 are pending in the
// 64-byte block; the 2048-byte file leaves 39 again, the Update of 63 leaves 38, and the 777 bytes
// after it leave 47. The steps of 0 bytes fall between these.
const Chain kChains[] = {
    {"string 5000", {{kString, 5000}}},
    {"file 5000", {{kFile, 5000}}},
    {"memory stream 5000", {{kMemory, 5000}}},
    {"reads of 1 byte", {{kShortReads, 5000, 1}}},
    {"reads of 7 bytes", {{kShortReads, 5000, 7}}},
    {"reads of 2047 bytes", {{kShortReads, 5000, 2047}}},
    {"pipe dribbled 700 at a time", {{kPipe, 5000}}},
    {"FIFO by path dribbled 700 at a time", {{kFifo, 5000}}},
    {"abc as two string bytes and one byte", {{kString, 2}, {kBytes, 1}}},
    {"every source in turn",
     {{kString, 100},
      {kBytes, 3},
      {kFile, 2048},
      {kMemory, 0},
      {kUpdate, 63},
      {kShortReads, 777, 3},
      {kFile, 0},
      {kString, 0},
      {kPipe, 1500},
      {kFifo, 300},
      {kMemory, 4096},
      {kFile, 4097}}},
};

TEST(Chain, SourcesConcatenateIntoOneMessage) {
  std::mt19937_64 rng(3);
  const TempDir dir;
  int index = 0;  // names the files and FIFOs of the whole run apart
  for (const Chain& chain : kChains) {
    for (const auto type : {tsha::htSHA1, tsha::htSHA}) {
      SCOPED_TRACE(std::string(chain.Name) + (type == tsha::htSHA1 ? " SHA-1" : " SHA"));
      std::size_t total = 0;
      for (const Step& step : chain.Steps) total += step.Length;
      const Bytes message = tsha_test::RandomBytes(rng, total);
      TSHA sha(nullptr);
      sha.SetHashType(type);
      sha.Init();
      std::size_t pos = 0;
      for (const Step& step : chain.Steps) {
        const Bytes part(message.begin() + pos, message.begin() + pos + step.Length);
        // The index advances on every step, for both hash types too, because mkfifo fails on a
        // name that already exists.
        Feed(sha, step, part, dir, index++);
        pos += step.Length;
      }
      EXPECT_EQ(Hex(sha.Finish()), Hex(tsha_test::ModelDigest(message, type)));
    }
  }
}

TEST(Chain, AbcAsStringAndAsStringPlusByte) {
  TSHA sha(nullptr);
  sha.Init();
  sha.HashString("abc");
  EXPECT_EQ(Hex(sha.Finish()), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  // Init starts a new message on the same object, so the second digest owes nothing to the first.
  sha.Init();
  sha.HashString("ab");
  sha.HashByte('c');
  EXPECT_EQ(Hex(sha.Finish()), "A9993E364706816ABA3E25717850C26C9CD0D89D");
}

TEST(Chain, FileThenStreamOfTheSameBytesHashesThemTwice) {
  std::mt19937_64 rng(4);
  const TempDir dir;
  const Bytes data = tsha_test::RandomBytes(rng, 3000);
  const std::string path = dir.Write("twice", data);
  TSHA sha(nullptr);
  sha.Init();
  sha.HashFile(path);
  // The first pass of 3000 bytes leaves 56 pending (46 blocks are 2944), so the stream's copy
  // starts in the middle of a block.
  tsha::TFileStream stream(path, tsha::fmOpenRead | tsha::fmShareDenyWrite);
  sha.HashStream(&stream);
  Bytes doubled = data;
  doubled.insert(doubled.end(), data.begin(), data.end());
  EXPECT_EQ(Hex(sha.Finish()), Hex(Sha1Of(doubled)));
}

// An empty source adds nothing: not to the count, not to the pending bytes.
TEST(Chain, EmptySourcesLeaveTheStateUnchanged) {
  const TempDir dir;
  const std::string empty = dir.Write("empty", Bytes{});
  tsha::TMemoryStream atEnd;
  Fill(atEnd, Bytes(10, 7));
  // Fill rewinds the stream to 0, so without this seek its 10 bytes would be hashed.
  atEnd.Seek(0, tsha::soEnd);
  const std::vector<std::pair<const char*, std::function<void(TSHA&)>>> sources = {
      {"Update of 0 bytes", [](TSHA& s) { s.Update("x", 0); }},
      {"empty string", [](TSHA& s) { s.HashString(""); }},
      {"empty file", [&](TSHA& s) { s.HashFile(empty); }},
      {"empty memory stream",
       [](TSHA& s) {
         tsha::TMemoryStream m;
         s.HashStream(&m);
       }},
      {"memory stream at its end", [&](TSHA& s) { s.HashStream(&atEnd); }},
      {"empty pipe",
       [](TSHA& s) {
         // With no data the feeding thread closes the write end at once, and the first read finds
         // the end.
         DribbledPipe pipe({});
         tsha::THandleStream stream(pipe.ReadFd);
         s.HashStream(&stream);
       }},
  };
  for (const auto& [name, source] : sources) {
    SCOPED_TRACE(name);
    TSHA sha(nullptr);
    sha.Init();
    // Bytes must be pending for the comparison to mean much: a source that padded, flushed or
    // cleared the buffer would then change the state.
    sha.HashString("37 pending bytes wait in the buffer..");
    const std::string before = StateOf(sha);
    source(sha);
    EXPECT_EQ(StateOf(sha), before);
  }
}

}  // namespace
