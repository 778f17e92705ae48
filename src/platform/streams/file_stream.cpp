#include "tsha/platform/file_stream.h"

#include <algorithm>
#include <cstring>

#include "file_open_error.h"

namespace tsha {

TFileStream::TFileStream(const AnsiString& FileName, std::uint16_t Mode)
    : THandleStream(-1, "file \"" + FileName + "\""), FFileName(FileName) {
  const bool create = Mode == fmCreate;
  const std::uint16_t access = Mode & 0x0003;
  const std::uint16_t share = Mode & 0x00F0;
  if (!create && (access > fmOpenReadWrite || share > fmShareDenyNone || (Mode & ~0x00F3) != 0))
    detail::OpenFailed(create, FileName, "Invalid file mode " + IntToHex(Mode, 4));
  // The system would stop at the NUL and open another file.
  if (FileName.find('\0') != AnsiString::npos)
    detail::OpenFailed(create, FileName, "The file name holds a NUL byte");
  // Opened last: nothing after it can fail and leave the handle behind.
  const TOpened opened = OpenFile(FileName, Mode);
  FHandle = opened.Handle;
  FRegular = opened.Regular;
}

std::int32_t TFileStream::Read(void* Buffer, std::int32_t Count) {
  auto* out = static_cast<std::uint8_t*>(Buffer);
  std::int32_t done = 0;
  try {
    ReadInto(out, Count, done);
  } catch (...) {
    // A Read that fails takes nothing: the bytes it had copied come again
    // next time. The read-ahead is spent and the handle stands done bytes past
    // the position; a failed move back leaves the read error to report.
    if (done > 0) try {
        SeekHandle(-static_cast<std::int64_t>(done), soCurrent);
      } catch (const EStreamError&) {
      }
    throw;
  }
  return done;
}

void TFileStream::ReadInto(std::uint8_t* Out, std::int32_t Count, std::int32_t& Done) {
  while (Done < Count) {
    if (FAheadPos == FAheadLen) {
      // Only a regular file is sure to deliver more at once; elsewhere hand
      // over what has arrived rather than wait for the rest.
      if (Done > 0 && !FRegular) break;
      const std::int32_t want = Count - Done;
      if (want >= kReadAhead) {
        // A large read goes straight to the caller.
        FAheadPos = FAheadLen = 0;
        const std::int32_t n = ReadHandle(Out + Done, want);
        if (n == 0) break;
        Done += n;
        continue;
      }
      // Page-aligned, so that a read from a page-aligned offset copies page to
      // page. A block a few bytes past a page boundary (where the allocator
      // puts it) made the system's copy out of the page cache about five
      // times slower (4 KiB aliasing of source and destination; AMD Zen 3).
      if (!FAhead)
        FAhead.reset(static_cast<std::uint8_t*>(::operator new[](
            kReadAhead, std::align_val_t{kReadAheadAlign})));  // left uninitialised
      FAheadPos = FAheadLen = 0;
      FAheadLen = ReadHandle(FAhead.get(), kReadAhead);
      if (FAheadLen == 0) break;
    }
    const std::int32_t take = std::min(Count - Done, FAheadLen - FAheadPos);
    std::memcpy(Out + Done, FAhead.get() + FAheadPos, static_cast<std::size_t>(take));
    FAheadPos += take;
    Done += take;
  }
}

void TFileStream::DropReadAhead() {
  if (const std::int32_t unread = FAheadLen - FAheadPos; unread > 0)
    SeekHandle(-static_cast<std::int64_t>(unread), soCurrent);
  FAheadPos = FAheadLen = 0;
}

std::int32_t TFileStream::Write(const void* Buffer, std::int32_t Count) {
  // A FIFO reads and writes apart: its read-ahead stays.
  if (FRegular) DropReadAhead();
  return THandleStream::Write(Buffer, Count);
}

std::int64_t TFileStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  if (FAheadLen == 0) return THandleStream::Seek(Offset, Origin);
  if (Origin == soEnd) {
    DropReadAhead();
    return THandleStream::Seek(Offset, soEnd);
  }
  const std::int64_t end = SeekHandle(0, soCurrent);
  const std::int64_t pos = end - (FAheadLen - FAheadPos);
  const std::int64_t target = Origin == soCurrent ? pos + Offset : Offset;
  // A move within the bytes already read costs nothing.
  if (target >= end - FAheadLen && target <= end) {
    FAheadPos = FAheadLen - static_cast<std::int32_t>(end - target);
    return target;
  }
  FAheadPos = FAheadLen = 0;
  return SeekHandle(target, soBeginning);
}

}  // namespace tsha
