// One line of a checksum file, as `tsha -c` (and sha1sum -c) reads it.
#pragma once

#include <string>
#include <string_view>

#include "tsha/sha.h"

namespace tsha::cmd {

struct CheckLine {
  enum class Kind {
    kSkip,     // empty or a '#' comment: neither counted nor reported
    kInvalid,  // improperly formatted
    kEntry,    // a digest and a file name
  };
  // Which variant a line asks for: untagged lines take the one chosen by -a.
  enum class Variant { kUntagged, kSha1, kSha0 };
  // Untagged lines come as "HEX  NAME" / "HEX *NAME" (with a mode marker) or
  // as "HEX NAME" (without). The first untagged line long enough to tell
  // decides for all that follow, in every list of the run, even when it is
  // rejected later for its name; as in sha1sum.
  enum class Format { kUndecided, kWithMarker, kWithoutMarker };

  Kind kind = Kind::kInvalid;
  Variant variant = Variant::kUntagged;
  TSHADigest digest = {};
  std::string name;  // unescaped, up to its first NUL
};

// Parses one line without its '\n'; it may hold NULs. A trailing '\r' (CRLF
// files) is dropped. Accepts "HEX  NAME", "HEX *NAME", "HEX NAME" and
// "SHA1 (NAME) = HEX" / "SHA0 (NAME) = HEX", each optionally prefixed by '\'
// to mark an escaped name. format is what earlier lines decided, and is
// updated. fromStdin: the list is standard input, so a name "-" is refused.
// Pure: no I/O.
CheckLine ParseCheckLine(std::string_view line, CheckLine::Format& format, bool fromStdin = false);

}  // namespace tsha::cmd
