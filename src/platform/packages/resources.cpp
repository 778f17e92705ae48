/*
 * Serves a module's resource as a read-only stream. The constructor looks the entry up once and
 * keeps only a pointer to its bytes and their size, so Read copies straight from the resource's
 * own memory, and the stream can be read only while that memory stays in place.
 */
#include "tsha/platform/resources.h"

#include <algorithm>
#include <cstring>

namespace tsha {

TResourceStream::TResourceStream(HMODULE Instance, const AnsiString& ResName,
                                 const AnsiString& ResType) {
  const TResourceEntry* e = FindResource(Instance, ResName, ResType);
  if (e == nullptr) throw EResNotFound("Resource " + ResName + " not found");
  FData = static_cast<const std::uint8_t*>(e->Data);
  FSize = e->Size;
}

std::int32_t TResourceStream::Read(void* Buffer, std::int32_t Count) {
  if (Count <= 0 || FPosition >= FSize) return 0;
  const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(Count, FSize - FPosition));
  std::memcpy(Buffer, FData + FPosition, static_cast<std::size_t>(n));
  FPosition += n;
  return n;
}

std::int32_t TResourceStream::Write(const void*, std::int32_t) {
  throw EStreamError("Can't write to a read-only resource stream");
}

std::int64_t TResourceStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  std::int64_t base = 0;
  if (Origin == soCurrent) base = FPosition;
  if (Origin == soEnd) base = FSize;
  // Only the lower bound is checked. A position past the end is accepted, and Read then returns 0.
  if (base + Offset < 0) throw EStreamError("Seek before the start of a resource stream");
  FPosition = base + Offset;
  return FPosition;
}

}  // namespace tsha
