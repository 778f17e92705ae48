// TFileStream and THandleStream: the sharing rules, the read-ahead against a
// model of the file, and the errors they raise.
#include <gtest/gtest.h>

#include <sys/file.h>

#include <fstream>
#include <optional>

#include "fixtures.h"
#include "tsha/platform/file_stream.h"

namespace {

using namespace sources_test;
using tsha::TFileStream;

// A reader in this mode admits others in the same mode and keeps later writers out, as the first
// rows of the sharing table show.
constexpr std::uint16_t kReadDenyWrite = tsha::fmOpenRead | tsha::fmShareDenyWrite;

// Reads through the standard library, so that the check of a file does not depend on the stream
// class under test.
Bytes Contents(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A second open while the first is held; a first mode of 0xFFFE stands for
// another descriptor holding LOCK_EX, as another process would.
TEST(FileStream, SharingModesAdmitOrRefuseASecondOpen) {
  constexpr std::uint16_t kRawExclusiveLock = 0xFFFE;
  // Order matters in these pairs: a reader that denies writers refuses a later writer, yet is
  // itself admitted after a writer that denies nothing.
  const struct {
    std::uint16_t First;
    std::uint16_t Second;
    bool Admitted;
  } cases[] = {
      {kReadDenyWrite, kReadDenyWrite, true},
      {kReadDenyWrite, tsha::fmOpenRead | tsha::fmShareDenyNone, true},
      {kReadDenyWrite, tsha::fmOpenWrite | tsha::fmShareDenyNone, false},
      {kReadDenyWrite, tsha::fmOpenReadWrite, false},
      {kReadDenyWrite, tsha::fmCreate, false},
      {tsha::fmOpenRead | tsha::fmShareDenyNone, tsha::fmOpenWrite | tsha::fmShareDenyNone, true},
      {tsha::fmOpenWrite | tsha::fmShareDenyNone, kReadDenyWrite, true},  // checked at open only
      {tsha::fmOpenRead | tsha::fmShareExclusive, tsha::fmOpenRead, false},
      {tsha::fmOpenRead | tsha::fmShareDenyRead, tsha::fmOpenRead | tsha::fmShareDenyNone, false},
      {tsha::fmOpenWrite | tsha::fmShareDenyWrite, kReadDenyWrite, false},
      {kRawExclusiveLock, kReadDenyWrite, false},
      {kRawExclusiveLock, tsha::fmOpenRead, false},
  };
  const TempDir dir;
  const Bytes data(3000, 9);
  for (const auto& c : cases) {
    SCOPED_TRACE("first " + tsha::IntToHex(c.First, 4) + " second " + tsha::IntToHex(c.Second, 4));
    // Written afresh for each case, because the retry at the end of the fmCreate case is admitted
    // and may empty the file.
    const std::string path = dir.Write("shared", data);
    std::optional<TFileStream> first;
    int raw = -1;
    if (c.First == kRawExclusiveLock) {
      // An flock lock belongs to the open file description, not the process, so this descriptor
      // conflicts with a stream opened in the same process.
      raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_EQ(::flock(raw, LOCK_EX | LOCK_NB), 0);
    } else {
      first.emplace(path, c.First);
    }
    if (c.Admitted) {
      EXPECT_NO_THROW(TFileStream(path, c.Second));
    } else {
      EXPECT_THROW(TFileStream(path, c.Second), tsha::EFOpenError);
      // This matters most for fmCreate: it must not truncate the file before it knows that the
      // open is admitted.
      EXPECT_EQ(Contents(path), data) << "a refused open changed the file";
    }
    // Both kinds of holder must be gone before the retry, which shows that the refusal came from
    // the holder and not from the mode itself.
    first.reset();
    if (raw >= 0) ::close(raw);
    EXPECT_NO_THROW(TFileStream(path, c.Second)) << "not admitted once the first is gone";
  }
}

TEST(FileStream, BadModesAreRefused) {
  const TempDir dir;
  // The file exists, so only the mode can be the cause of the refusal.
  const std::string path = dir.Write("f", Bytes{});
  for (const std::uint16_t mode : {0x0003, 0x0050, 0x0100}) {
    try {
      TFileStream stream(path, mode);
      ADD_FAILURE() << "mode " << mode << " admitted";
    } catch (const tsha::EFOpenError& e) {
      EXPECT_EQ(e.Message(),
                "Cannot open file \"" + path + "\". Invalid file mode " + tsha::IntToHex(mode, 4));
    }
  }
}

// A regular file comes up short only at its end, so HashFile's pieces are
// 2048, 2048, 904 for 5000 bytes; and those small reads cost no system call
// each.
TEST(FileStream, SmallReadsAreWholeUntilTheEndAndServedFromTheReadAhead) {
  const TempDir dir;
  std::mt19937_64 rng(8);
  const Bytes data = tsha_test::RandomBytes(rng, 5000);
  TFileStream stream(dir.Write("5000", data), kReadDenyWrite);
  std::uint8_t buffer[2048];
  std::vector<std::int32_t> sizes;
  Bytes seen;
  // Five reads for three pieces: the last two show that reading at the end keeps returning 0.
  for (int k = 0; k < 5; ++k) {
    sizes.push_back(stream.Read(buffer, 2048));
    seen.insert(seen.end(), buffer, buffer + sizes.back());
  }
  EXPECT_EQ(sizes, (std::vector<std::int32_t>{2048, 2048, 904, 0, 0}));
  EXPECT_EQ(seen, data);

  std::ifstream io("/proc/self/io");
  if (!io) GTEST_SKIP() << "no /proc/self/io to count system calls";
  // The syscr counter covers the whole process, so only differences between two looks mean
  // anything.
  auto readCalls = [] {
    std::ifstream in("/proc/self/io");
    for (std::string key; in >> key;) {
      long long value;
      in >> value;
      if (key == "syscr:") return value;
    }
    return -1LL;
  };
  // Fetched a block at a time, this takes four full blocks, one of 100 bytes and a read that finds
  // the end: six calls, within the limit of 8 below.
  const std::size_t size = 4 * TFileStream::kReadAhead + 100;
  TFileStream big(dir.Write("big", Bytes(size, 3)), kReadDenyWrite);
  // Taken after the file is written and opened, so that only the reading loop is counted.
  const long long before = readCalls();
  std::size_t total = 0;
  for (std::int32_t n; (n = big.Read(buffer, 2048)) > 0;) total += static_cast<std::size_t>(n);
  const long long calls = readCalls() - before - 1;  // the second look at /proc/self/io reads too
  EXPECT_EQ(total, size);
  EXPECT_LE(calls, 8) << "read(2) calls for " << size / 2048 << " reads of 2048 bytes";
}

// Random reads, writes and seeks against a model of the file: the position,
// the bytes read and the file's contents stay exact around the read-ahead.
TEST(FileStream, ReadAheadStaysCoherentWithSeekPositionAndWrite) {
  const TempDir dir;
  const std::string path = dir.Path("model");
  std::mt19937_64 rng(9);
  Bytes model = tsha_test::RandomBytes(rng, 3 * TFileStream::kReadAhead + 123);
  std::int64_t pos = 0;
  {
    // The stream lives in a scope of its own, so it is closed before the file's contents are
    // compared with the model.
    TFileStream stream(path, tsha::fmCreate);
    stream.WriteBuffer(model.data(), static_cast<std::int32_t>(model.size()));
    stream.SetPosition(0);
    // Seeks to just inside and just outside the block a 1-byte read fetched.
    constexpr std::int64_t kBlock = TFileStream::kReadAhead;
    for (const auto& [from, to] : std::initializer_list<std::pair<std::int64_t, std::int64_t>>{
             {0, kBlock + 1}, {0, kBlock}, {0, kBlock - 1}, {kBlock, kBlock - 1}, {kBlock, 1}}) {
      std::uint8_t byte = 0;
      stream.SetPosition(from);
      ASSERT_EQ(stream.Read(&byte, 1), 1);
      ASSERT_EQ(stream.Seek(to, tsha::soBeginning), to);
      ASSERT_EQ(stream.Read(&byte, 1), 1);
      ASSERT_EQ(byte, model[static_cast<std::size_t>(to)]) << "from " << from << " to " << to;
    }
    // The last pair left the stream at 2, one past the byte read at 1, while pos is still 0; the
    // two must agree before the random operations start.
    stream.SetPosition(0);
    // The largest size exceeds the read-ahead, so one call has to deliver more than a block can
    // hold.
    const std::int32_t readSizes[] = {1, 100, 2048, 5000, TFileStream::kReadAhead + 7};
    std::vector<std::uint8_t> buffer(TFileStream::kReadAhead + 7);
    // The generator's seed is fixed, so a failing operation number in the trace comes up again on
    // the next run.
    for (int op = 0; op < 3000; ++op) {
      const auto size = static_cast<std::int64_t>(model.size());
      SCOPED_TRACE("op " + std::to_string(op) + " at " + std::to_string(pos));
      switch (rng() % 6) {
        case 0:
        case 1: {
          const std::int32_t want = readSizes[rng() % std::size(readSizes)];
          const std::int32_t n = stream.Read(buffer.data(), want);
          // A read is short only at the end of the file: 30 bytes before it, a request for 100
          // gives 30, and at the end it gives 0. The seeks and writes below keep pos within 0 to
          // size.
          const auto expected =
              static_cast<std::int32_t>(std::clamp<std::int64_t>(size - pos, 0, want));
          ASSERT_EQ(n, expected);
          ASSERT_TRUE(std::equal(buffer.begin(), buffer.begin() + n, model.begin() + pos));
          pos += n;
          break;
        }
        case 2: {
          const Bytes bytes = tsha_test::RandomBytes(rng, 1 + rng() % 3000);
          // An earlier read may have fetched bytes past pos, but the write must land at pos, and
          // later reads must see the new bytes and not the fetched ones.
          stream.WriteBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
          // The model grows before the copy, which needs the room: 30 bytes written 10 before the
          // end add 20.
          if (pos + static_cast<std::int64_t>(bytes.size()) > size)
            model.resize(static_cast<std::size_t>(pos) + bytes.size());
          std::copy(bytes.begin(), bytes.end(), model.begin() + pos);
          pos += static_cast<std::int64_t>(bytes.size());
          break;
        }
        case 3: {
          const std::int64_t delta = static_cast<std::int64_t>(rng() % 20000) - 10000;
          // The delta runs from -10000 to 9999, so it is cut to the file's bounds and the seek
          // below is given the distance that remains.
          const std::int64_t target = std::clamp<std::int64_t>(pos + delta, 0, size);
          ASSERT_EQ(stream.Seek(target - pos, tsha::soCurrent), target);
          pos = target;
          break;
        }
        case 4: {
          const auto target =
              static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(size + 1));
          if (rng() % 2 == 0) {
            ASSERT_EQ(stream.Seek(target, tsha::soBeginning), target);
          } else {
            ASSERT_EQ(stream.Seek(target - size, tsha::soEnd), target);
          }
          pos = target;
          break;
        }
        default:
          // Asking for position and size must not move the stream either; if it did, the
          // operations that follow would part from the model.
          ASSERT_EQ(stream.Position(), pos);
          ASSERT_EQ(stream.Size(), size);
      }
    }
  }
  EXPECT_EQ(Contents(path), model);
}

TEST(HandleStream, FailuresNameTheHandleAndTheReason) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The stream does not close the handle for the test, which closes both ends itself below.
  tsha::THandleStream pipe(fds[0]);
  try {
    pipe.Seek(0, tsha::soCurrent);
    ADD_FAILURE() << "a pipe seeks";
  } catch (const tsha::EStreamError& e) {
    EXPECT_EQ(e.Message(), "Cannot seek in handle " + std::to_string(fds[0]) + ". Illegal seek");
  }
  ::close(fds[0]);
  ::close(fds[1]);
  char byte;
  try {
    // Nothing has been opened since the close, so the number is still unused and the read fails
    // with EBADF, whose text ends the message.
    pipe.Read(&byte, 1);
    ADD_FAILURE() << "a closed handle reads";
  } catch (const tsha::EReadError& e) {
    EXPECT_EQ(e.Message(),
              "Cannot read handle " + std::to_string(fds[0]) + ". Bad file descriptor");
  }
}

}  // namespace
