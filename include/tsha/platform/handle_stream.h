// Stand-in for the platform's stream over an operating-system handle.
#pragma once

#include <cstdint>

#include "tsha/platform/streams.h"

namespace tsha {

// An operating-system handle: a file descriptor on POSIX systems, a HANDLE on
// Windows.
using THandle = std::intptr_t;

// The process's standard input: descriptor 0, or GetStdHandle(STD_INPUT_HANDLE).
THandle StdInputHandle();

// A stream over an open handle, for instance standard input. It does not own
// the handle and never closes it. Each Read is one read(2) or ReadFile: on a
// pipe, socket or terminal it may return fewer bytes than asked before the
// end, and 0 only at the end.
//
// A failed read raises EReadError, a failed write EWriteError and a failed
// seek (a pipe cannot seek) EStreamError; each names the handle and the
// operating system's reason.
class THandleStream : public TStream {
 public:
  explicit THandleStream(THandle AHandle);

  THandle Handle() const { return FHandle; }

  std::int32_t Read(void* Buffer, std::int32_t Count) override;
  std::int32_t Write(const void* Buffer, std::int32_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  // A regular file's size from the system, else the end a seek finds.
  std::int64_t Size() override;

 protected:
  // Subject names the source in messages, as in "Cannot read " + Subject.
  THandleStream(THandle AHandle, AnsiString Subject);

  // The handle's own operations, raising on failure.
  std::int32_t ReadHandle(void* Buffer, std::int32_t Count);
  std::int64_t SeekHandle(std::int64_t Offset, TSeekOrigin Origin);

  // "Cannot read file \"x\". Input/output error", from Action and the reason.
  AnsiString Failure(const char* Action, const AnsiString& Reason) const;

  THandle FHandle;

 private:
  AnsiString FSubject;
};

}  // namespace tsha
