// Stand-in for the platform's stream over a file opened by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "tsha/platform/handle_stream.h"

namespace tsha {

// Modes: one access value or'ed with one sharing value; fmCreate alone.
constexpr std::uint16_t fmCreate = 0xFFFF;  // create or truncate, read and write
constexpr std::uint16_t fmOpenRead = 0x0000;
constexpr std::uint16_t fmOpenWrite = 0x0001;
constexpr std::uint16_t fmOpenReadWrite = 0x0002;
constexpr std::uint16_t fmShareCompat = 0x0000;
constexpr std::uint16_t fmShareExclusive = 0x0010;
constexpr std::uint16_t fmShareDenyWrite = 0x0020;
constexpr std::uint16_t fmShareDenyRead = 0x0030;
constexpr std::uint16_t fmShareDenyNone = 0x0040;

// A file opened by name, owned by the stream and closed when it is destroyed.
//
// On Windows the sharing modes are the system's own (CreateFileW's share
// flags: fmShareDenyWrite shares reading only, fmShareDenyRead writing only,
// fmShareDenyNone both, fmShareCompat, fmShareExclusive and fmCreate nothing),
// binding on every program.
//
// Elsewhere sharing is enforced with flock(2) advisory locks, which every
// TFileStream honours (other programs only if they lock too):
//   fmShareDenyWrite for reading holds a shared lock while the stream is open:
//     other writers are denied, other readers are not;
//   fmShareExclusive, fmShareDenyRead, fmCreate, and fmShareDenyWrite for
//     writing hold an exclusive lock;
//   fmShareCompat and fmShareDenyNone hold no lock, but still check at open.
// An open fails with EFOpenError when another open file holds a lock that
// conflicts, so a file held exclusively by another process cannot be opened
// at all, and a file being read with writers denied cannot be opened for
// writing.
//
// EFOpenError names the file and the reason ("Cannot open file "x". No such
// file or directory"); an empty name, a name holding a NUL byte, a directory
// or a bad mode fail the same way. A failed read raises EReadError, a failed
// write EWriteError, a failed seek EStreamError, each naming the file. A Read
// that raises takes nothing: the position stays where it was.
//
// Reads go through a read-ahead block, so small reads cost no system call;
// Seek, Position and Write stay exact. On a regular file Read returns fewer
// bytes than asked only at the end; on a FIFO it returns what has arrived.
class TFileStream : public THandleStream {
 public:
  TFileStream(const AnsiString& FileName, std::uint16_t Mode);
  ~TFileStream() override;

  const AnsiString& FileName() const { return FFileName; }

  std::int32_t Read(void* Buffer, std::int32_t Count) override;
  std::int32_t Write(const void* Buffer, std::int32_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;

  // The read-ahead block, in bytes, and its alignment.
  static constexpr std::int32_t kReadAhead = 256 * 1024;
  static constexpr std::size_t kReadAheadAlign = 4096;

 private:
  struct TOpened {
    THandle Handle;
    bool Regular;
  };
  static TOpened OpenFile(const AnsiString& FileName, std::uint16_t Mode);

  // Read's loop; Done counts the bytes copied to Out, also when it raises.
  void ReadInto(std::uint8_t* Out, std::int32_t Count, std::int32_t& Done);
  // Forgets the read-ahead after moving the handle back to the position.
  void DropReadAhead();

  AnsiString FFileName;
  bool FRegular = false;
  struct TAlignedDelete {
    void operator()(std::uint8_t* P) const {
      ::operator delete[](P, std::align_val_t{kReadAheadAlign});
    }
  };
  // FAhead[0..FAheadLen) are the bytes just before the handle's offset; the
  // stream's position is FAheadLen - FAheadPos bytes before that offset.
  std::unique_ptr<std::uint8_t[], TAlignedDelete> FAhead;
  std::int32_t FAheadPos = 0;
  std::int32_t FAheadLen = 0;
};

}  // namespace tsha
