#include "check_line.h"

#include <optional>

namespace tsha::cmd {
namespace {

constexpr std::size_t kHexDigits = 40;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Exactly 40 hexadecimal digits, then the end of text or a NUL (what follows
// a NUL is never looked at, as the line is read as a C string there).
bool ParseDigest(std::string_view text, TSHADigest& digest) {
  if (text.size() < kHexDigits || (text.size() > kHexDigits && text[kHexDigits] != '\0'))
    return false;
  for (std::size_t k = 0; k < 20; ++k) {
    const int hi = HexValue(text[2 * k]);
    const int lo = HexValue(text[2 * k + 1]);
    if (hi < 0 || lo < 0) return false;
    digest[k] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return true;
}

// The escapes written for a name holding '\\', '\n' or '\r'; a NUL, another
// escape or a lone '\' at the end makes the line invalid.
std::optional<std::string> Unescape(std::string_view text) {
  std::string name;
  name.reserve(text.size());
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '\0') return std::nullopt;
    if (text[k] != '\\') {
      name += text[k];
      continue;
    }
    if (++k == text.size()) return std::nullopt;
    switch (text[k]) {
      case '\\':
        name += '\\';
        break;
      case 'n':
        name += '\n';
        break;
      case 'r':
        name += '\r';
        break;
      default:
        return std::nullopt;
    }
  }
  return name;
}

// The name as a file is opened by it: up to its first NUL.
std::string UpToNul(std::string_view text) {
  return std::string(text.substr(0, text.find('\0')));
}

// After "SHA1 (": the name runs to the last ')' of the line, then blanks,
// '=', blanks and the digits.
bool ParseTagged(std::string_view s, bool escaped, CheckLine& out) {
  const std::size_t close = s.rfind(')');
  if (close == std::string_view::npos) return false;
  const std::string_view name = s.substr(0, close);
  if (escaped) {
    std::optional<std::string> unescaped = Unescape(name);
    if (!unescaped) return false;
    out.name = std::move(*unescaped);
  } else {
    out.name = UpToNul(name);
  }
  s.remove_prefix(close + 1);
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  if (s.empty() || s.front() != '=') return false;
  s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return ParseDigest(s, out.digest);
}

// "HEX", one blank, then with a marker: ' ' or '*' and the name; without:
// the name. Undecided, the first line with something after the blank decides:
// a marker and at least one more byte mean "with".
bool ParseUntagged(std::string_view s, bool escaped, CheckLine::Format& format, CheckLine& out) {
  if (s.size() < kHexDigits + 2 || !IsBlank(s[kHexDigits])) return false;
  if (!ParseDigest(s.substr(0, kHexDigits), out.digest)) return false;
  s.remove_prefix(kHexDigits + 1);
  const bool marked = s.size() > 1 && (s.front() == ' ' || s.front() == '*');
  if (!marked) {
    if (format == CheckLine::Format::kWithMarker) return false;
    format = CheckLine::Format::kWithoutMarker;
  } else if (format != CheckLine::Format::kWithoutMarker) {
    format = CheckLine::Format::kWithMarker;
    s.remove_prefix(1);
  }
  if (!escaped) {
    out.name = UpToNul(s);
    return true;
  }
  std::optional<std::string> unescaped = Unescape(s);
  if (!unescaped) return false;
  out.name = std::move(*unescaped);
  return true;
}

// "SHA1" or "SHA0", at most one space, then '('; the rest of the line
// after it, or nothing when s does not start so.
std::optional<std::string_view> TagBody(std::string_view s, CheckLine::Variant& variant) {
  if (s.size() < 4 || s.substr(0, 3) != "SHA" || (s[3] != '1' && s[3] != '0')) return std::nullopt;
  variant = s[3] == '1' ? CheckLine::Variant::kSha1 : CheckLine::Variant::kSha0;
  s.remove_prefix(4);
  if (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  if (s.empty() || s.front() != '(') return std::nullopt;
  return s.substr(1);
}

}  // namespace

CheckLine ParseCheckLine(std::string_view line, CheckLine::Format& format, bool fromStdin) {
  CheckLine out;
  if (!line.empty() && line.front() == '#') {
    out.kind = CheckLine::Kind::kSkip;
    return out;
  }
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty()) {
    out.kind = CheckLine::Kind::kSkip;
    return out;
  }
  while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
  const bool escaped = !line.empty() && line.front() == '\\';
  if (escaped) line.remove_prefix(1);
  bool parsed;
  if (const std::optional<std::string_view> body = TagBody(line, out.variant)) {
    parsed = ParseTagged(*body, escaped, out);
  } else {
    out.variant = CheckLine::Variant::kUntagged;
    parsed = ParseUntagged(line, escaped, format, out);
  }
  // Standard input cannot be both the list and a file in it.
  if (!parsed || (fromStdin && out.name == "-")) return CheckLine{};
  out.kind = CheckLine::Kind::kEntry;
  return out;
}

}  // namespace tsha::cmd
