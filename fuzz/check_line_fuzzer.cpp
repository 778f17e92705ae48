// The command's check-file parser on hostile lines: never a crash, and every
// entry it accepts reads back the same after the command writes it again.
//
// Input: byte 0 picks the format already decided by earlier lines; the rest is
// one line without its newline.
#include <cstdlib>
#include <string>

#include "check_line.h"
#include "output_format.h"

using tsha::cmd::CheckLine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  auto format = static_cast<CheckLine::Format>(data[0] % 3);
  const std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);
  const CheckLine parsed = tsha::cmd::ParseCheckLine(line, format);
  if (parsed.kind != CheckLine::Kind::kEntry) return 0;
  // An untagged name that a NUL cuts to nothing is checked as sha1sum checks
  // it, but no line written for it reads back: "HEX  " names a blank.
  if (parsed.name.empty() && parsed.variant == CheckLine::Variant::kUntagged) return 0;

  tsha::cmd::LineStyle style;
  style.tag = parsed.variant != CheckLine::Variant::kUntagged;
  style.type = parsed.variant == CheckLine::Variant::kSha0 ? tsha::htSHA : tsha::htSHA1;
  std::string written;
  tsha::cmd::AppendChecksumLine(written, parsed.digest, parsed.name, style);
  if (written.empty() || written.back() != '\n') std::abort();
  written.pop_back();
  auto marked = CheckLine::Format::kWithMarker;
  const CheckLine again = tsha::cmd::ParseCheckLine(written, marked);
  if (again.kind != CheckLine::Kind::kEntry || again.digest != parsed.digest ||
      again.name != parsed.name || again.variant != parsed.variant)
    std::abort();
  return 0;
}
