#include "check_line.h"

#include <optional>

namespace tsha::cmd {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads 40 hexadecimal digits from the front of text.
bool ParseDigest(std::string_view text, TSHADigest& digest) {
  if (text.size() < 40) return false;
  for (std::size_t k = 0; k < 20; ++k) {
    const int hi = HexValue(text[2 * k]);
    const int lo = HexValue(text[2 * k + 1]);
    if (hi < 0 || lo < 0) return false;
    digest[k] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return true;
}

// The escapes written for a name holding '\\', '\n' or '\r'.
std::optional<std::string> Unescape(std::string_view text) {
  std::string name;
  name.reserve(text.size());
  for (std::size_t k = 0; k < text.size(); ++k) {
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

// "SHA1 (NAME) = HEX": at most one space before '(', the name runs to the last
// ')', blanks around '=', and nothing after the digits.
bool ParseTagged(std::string_view s, CheckLine& out) {
  if (s.size() < 4 || s.substr(0, 3) != "SHA" || (s[3] != '1' && s[3] != '0')) return false;
  out.variant = s[3] == '1' ? CheckLine::Variant::kSha1 : CheckLine::Variant::kSha0;
  s.remove_prefix(4);
  if (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  if (s.empty() || s.front() != '(') return false;
  s.remove_prefix(1);
  const std::size_t close = s.rfind(')');
  if (close == std::string_view::npos) return false;
  out.name = std::string(s.substr(0, close));
  s.remove_prefix(close + 1);
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  if (s.empty() || s.front() != '=') return false;
  s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s.size() == 40 && ParseDigest(s, out.digest);
}

// "HEX" and one blank, then with a marker: ' ' or '*' and a name; without
// one: the name. Undecided, a marker followed by a name decides for it.
bool ParseUntagged(std::string_view s, CheckLine::Format format, CheckLine& out) {
  if (!ParseDigest(s, out.digest) || s.size() < 41 || (s[40] != ' ' && s[40] != '\t')) return false;
  s.remove_prefix(41);
  const bool marked = s.size() >= 2 && (s.front() == ' ' || s.front() == '*');
  if (format == CheckLine::Format::kUndecided)
    format = marked ? CheckLine::Format::kWithMarker : CheckLine::Format::kWithoutMarker;
  if (format == CheckLine::Format::kWithMarker) {
    if (!marked) return false;
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  out.variant = CheckLine::Variant::kUntagged;
  out.format = format;
  out.name = std::string(s);
  return true;
}

}  // namespace

CheckLine ParseCheckLine(std::string_view line, CheckLine::Format format) {
  CheckLine out;
  // sha1sum reads lines as C strings: a NUL ends the line.
  line = line.substr(0, line.find('\0'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty() || line.front() == '#') {
    out.kind = CheckLine::Kind::kSkip;
    return out;
  }
  while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
  const bool escaped = !line.empty() && line.front() == '\\';
  if (escaped) line.remove_prefix(1);
  if (!ParseTagged(line, out) && !ParseUntagged(line, format, out)) {
    out = CheckLine{};
    return out;
  }
  if (escaped) {
    std::optional<std::string> name = Unescape(out.name);
    if (!name) return CheckLine{};
    out.name = std::move(*name);
  }
  out.kind = CheckLine::Kind::kEntry;
  return out;
}

}  // namespace tsha::cmd
