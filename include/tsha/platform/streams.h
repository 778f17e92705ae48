// Stand-in for the platform's stream classes.
#pragma once

#include <cstdint>
#include <vector>

#include "tsha/platform/sysutils.h"

namespace tsha {

class TComponent;

class EStreamError : public Exception {
 public:
  using Exception::Exception;
};
// A file could not be opened or created; the message names the file and the reason.
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EFilerError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
// A read failed, or a stored form is malformed.
class EReadError : public EFilerError {
 public:
  using EFilerError::EFilerError;
};
class EWriteError : public EFilerError {
 public:
  using EFilerError::EFilerError;
};
// A stored form names a class that was never registered.
class EClassNotFound : public EFilerError {
 public:
  using EFilerError::EFilerError;
};

enum TSeekOrigin : std::uint8_t { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream {
 public:
  TStream() = default;
  virtual ~TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  // Copies up to Count bytes from the current position; returns how many, 0 at the end.
  virtual std::int32_t Read(void* Buffer, std::int32_t Count) = 0;
  // Copies up to Count bytes to the current position; returns how many.
  virtual std::int32_t Write(const void* Buffer, std::int32_t Count) = 0;
  // Moves the position and returns the new one.
  virtual std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) = 0;

  std::int64_t Position() const;
  void SetPosition(std::int64_t Pos) { Seek(Pos, soBeginning); }
  virtual std::int64_t Size();

  // Exactly Count bytes, or EReadError / EWriteError.
  void ReadBuffer(void* Buffer, std::int32_t Count);
  void WriteBuffer(const void* Buffer, std::int32_t Count);
  // Copies Count bytes from Source (all of it from position 0 when Count is 0).
  std::int64_t CopyFrom(TStream* Source, std::int64_t Count);

  // Stored forms in the binary format (filer.h has the text format).
  // Writes Instance, and for a container root the components it owns, at the position.
  void WriteComponent(TComponent* Instance);
  // Reads one form into Instance, or with nullptr into a new component of the
  // stored class (found by RegisterClass, or by the type information this
  // program carries); the stored components become the root's. Raises
  // EReadError or EClassNotFound naming the offset and what was expected;
  // then nothing was created or assigned and the position is unchanged.
  TComponent* ReadComponent(TComponent* Instance);
};

// A stream over memory that grows as it is written.
class TMemoryStream : public TStream {
 public:
  std::int32_t Read(void* Buffer, std::int32_t Count) override;
  std::int32_t Write(const void* Buffer, std::int32_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(FData.size()); }

  void SetSize(std::int64_t NewSize);
  void Clear();
  const std::uint8_t* Memory() const { return FData.data(); }

 private:
  std::vector<std::uint8_t> FData;
  std::int64_t FPosition = 0;
};

}  // namespace tsha
