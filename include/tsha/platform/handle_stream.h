// Stand-in for the platform's stream over an operating-system handle.
#pragma once

#include <cstdint>

#include "tsha/platform/streams.h"

namespace tsha {

// A stream over an open file descriptor, for instance standard input (0).
// It does not own the descriptor and never closes it. Each Read is one
// read(2): on a pipe, socket or terminal it may return fewer bytes than asked
// before the end, and 0 only at the end.
//
// A failed read raises EReadError, a failed write EWriteError and a failed
// seek (a pipe cannot seek) EStreamError; each names the handle and the
// operating system's reason.
class THandleStream : public TStream {
 public:
  explicit THandleStream(int AHandle);

  int Handle() const { return FHandle; }

  std::int32_t Read(void* Buffer, std::int32_t Count) override;
  std::int32_t Write(const void* Buffer, std::int32_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  // A regular file's size from the system, else the end a seek finds.
  std::int64_t Size() override;

 protected:
  // Subject names the source in messages, as in "Cannot read " + Subject.
  THandleStream(int AHandle, AnsiString Subject);

  // The descriptor's own operations, raising on failure.
  std::int32_t ReadHandle(void* Buffer, std::int32_t Count);
  std::int64_t SeekHandle(std::int64_t Offset, int Whence);

  // "Cannot read file \"x\". Input/output error", from Action and errno.
  AnsiString Failure(const char* Action, int Error) const;

  int FHandle;

 private:
  AnsiString FSubject;
};

}  // namespace tsha
