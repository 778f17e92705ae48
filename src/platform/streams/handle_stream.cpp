/*
 * Holds the system-independent part of a stream over an open handle: Read and Seek pass straight
 * to ReadHandle and SeekHandle, which a derived stream can also call beneath its own buffering.
 */
#include "tsha/platform/handle_stream.h"

#include <string>

namespace tsha {

THandleStream::THandleStream(THandle AHandle)
    : THandleStream(AHandle, "handle " + std::to_string(AHandle)) {}

THandleStream::THandleStream(THandle AHandle, AnsiString Subject)
    : FHandle(AHandle), FSubject(std::move(Subject)) {}

// Yields, for example, "Cannot read handle 5. " followed by the reason.
AnsiString THandleStream::Failure(const char* Action, const AnsiString& Reason) const {
  return AnsiString(Action) + " " + FSubject + ". " + Reason;
}

std::int32_t THandleStream::Read(void* Buffer, std::int32_t Count) {
  return ReadHandle(Buffer, Count);
}

std::int64_t THandleStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  return SeekHandle(Offset, Origin);
}

}  // namespace tsha
