/*
 * Builds the general stream operations on the virtual Read, Write and Seek, and implements those
 * three over a growable memory buffer. Read and Write may move fewer bytes than asked; ReadBuffer
 * and WriteBuffer loop until all are moved or throw, and CopyFrom relies on them.
 */
#include "tsha/platform/streams.h"

#include <algorithm>
#include <cstring>

namespace tsha {

std::int64_t TStream::Position() const {
  // Asking for the position moves nothing, whatever the stream.
  return const_cast<TStream*>(this)->Seek(0, soCurrent);
}

// Measures by seeking to the end and back, so the stream must be able to seek.
std::int64_t TStream::Size() {
  const std::int64_t pos = Seek(0, soCurrent);
  const std::int64_t end = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return end;
}

void TStream::ReadBuffer(void* Buffer, std::int32_t Count) {
  auto* p = static_cast<std::uint8_t*>(Buffer);
  while (Count > 0) {
    const std::int32_t n = Read(p, Count);
    // No progress before Count is reached is an error. Bytes read so far stay consumed.
    if (n <= 0) throw EReadError("Stream read error");
    p += n;
    Count -= n;
  }
}

void TStream::WriteBuffer(const void* Buffer, std::int32_t Count) {
  const auto* p = static_cast<const std::uint8_t*>(Buffer);
  while (Count > 0) {
    const std::int32_t n = Write(p, Count);
    if (n <= 0) throw EWriteError("Stream write error");
    p += n;
    Count -= n;
  }
}

// A Count of 0 means the whole source from its start; any other count begins at the source's
// current position. A copy of 150000 bytes goes in pieces of 65536, 65536 and 18928.
std::int64_t TStream::CopyFrom(TStream* Source, std::int64_t Count) {
  if (Count == 0) {
    Source->SetPosition(0);
    Count = Source->Size();
  }
  std::uint8_t buffer[64 * 1024];
  std::int64_t left = Count;
  while (left > 0) {
    const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(left, sizeof buffer));
    Source->ReadBuffer(buffer, n);
    WriteBuffer(buffer, n);
    left -= n;
  }
  return Count;
}

std::int32_t TMemoryStream::Read(void* Buffer, std::int32_t Count) {
  const auto size = static_cast<std::int64_t>(FData.size());
  if (Count <= 0 || FPosition >= size) return 0;
  const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(Count, size - FPosition));
  std::memcpy(Buffer, FData.data() + FPosition, static_cast<std::size_t>(n));
  FPosition += n;
  return n;
}

std::int32_t TMemoryStream::Write(const void* Buffer, std::int32_t Count) {
  if (Count <= 0) return 0;
  const auto end = static_cast<std::size_t>(FPosition) + static_cast<std::size_t>(Count);
  // Overwriting inside the data keeps the size. After a seek past the end the buffer grows over
  // the gap too: with 10 bytes and the position at 15, writing 5 makes 20.
  if (end > FData.size()) FData.resize(end);
  std::memcpy(FData.data() + FPosition, Buffer, static_cast<std::size_t>(Count));
  FPosition = static_cast<std::int64_t>(end);
  return Count;
}

std::int64_t TMemoryStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  std::int64_t base = 0;
  if (Origin == soCurrent) base = FPosition;
  if (Origin == soEnd) base = static_cast<std::int64_t>(FData.size());
  const std::int64_t pos = base + Offset;
  if (pos < 0) throw EStreamError("Seek before the start of a memory stream");
  FPosition = pos;
  return FPosition;
}

void TMemoryStream::SetSize(std::int64_t NewSize) {
  if (NewSize < 0) throw EStreamError("Negative memory stream size");
  FData.resize(static_cast<std::size_t>(NewSize));
  // Shrinking pulls the position back to the new end; growing leaves it where it was.
  FPosition = std::min(FPosition, NewSize);
}

void TMemoryStream::Clear() {
  FData.clear();
  FPosition = 0;
}

}  // namespace tsha
