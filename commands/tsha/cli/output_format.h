// How names and digests are written: checksum lines, check-mode status names,
// and names quoted inside diagnostics. All byte-compatible with sha1sum 9.1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tsha/sha.h"

namespace tsha::cmd {

struct LineStyle {
  bool tag = false;     // "SHA1 (NAME) = HEX"
  bool binary = false;  // '*' mode marker instead of ' '
  bool zero = false;    // NUL-terminated, names unescaped
  THashType type = htSHA1;
};

// Appends one checksum line. A name holding '\\', '\n' or '\r' is escaped and
// the line marked with a leading '\\', unless style.zero.
void AppendChecksumLine(std::string& out, const TSHADigest& digest, std::string_view name,
                        const LineStyle& style);

// The name as the "NAME: OK" status lines of -c print it: escaped as a
// checksum line would escape it, but only when it holds a newline.
std::string StatusName(std::string_view name);

// The name as diagnostics show it: shell-quoted when it holds anything a
// shell would take specially, with $'\ooo' for unprintable bytes.
std::string QuoteName(std::string_view name);

// What a file built by a SHA-1 collision attack is reported with: "SHA-1
// collision attack detected (block N)", N the first block flagged, from 0.
std::string AttackReport(std::uint64_t block);

}  // namespace tsha::cmd
