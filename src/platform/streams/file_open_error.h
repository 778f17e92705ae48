// The one message of a TFileStream that cannot open its file.
#pragma once

#include "tsha/platform/streams.h"

namespace tsha::detail {

[[noreturn]] inline void OpenFailed(bool Create, const AnsiString& FileName,
                                    const AnsiString& Reason) {
  throw EFOpenError(AnsiString(Create ? "Cannot create file \"" : "Cannot open file \"") +
                    FileName + "\". " + Reason);
}

}  // namespace tsha::detail
