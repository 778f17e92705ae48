#include "output_format.h"

#include <cwchar>
#include <cwctype>

namespace tsha::cmd {
namespace {

void AppendHex(std::string& out, const TSHADigest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (const std::uint8_t b : digest) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
}

// Characters that make a shell do something anywhere in a word.
bool IsShellSpecial(char c) {
  switch (c) {
    case ' ':
    case '!':
    case '"':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '[':
    case '\\':
    case '^':
    case '`':
    case '|':
      return true;
    default:
      return false;
  }
}

// Length of the printable character at the front of text, or 0 when its first
// byte must be written as an escape. Follows the locale, like sha1sum.
std::size_t PrintableLength(std::string_view text) {
  const auto c = static_cast<unsigned char>(text.front());
  if (c < 0x80) return (c >= 0x20 && c < 0x7f) ? 1 : 0;
  std::mbstate_t state{};
  wchar_t wide = 0;
  const std::size_t n = std::mbrtowc(&wide, text.data(), text.size(), &state);
  if (n == 0 || n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) return 0;
  return std::iswprint(static_cast<wint_t>(wide)) ? n : 0;
}

void AppendByteEscape(std::string& out, unsigned char c) {
  switch (c) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
    default:
      out += '\\';
      out += static_cast<char>('0' + (c >> 6));
      out += static_cast<char>('0' + ((c >> 3) & 7));
      out += static_cast<char>('0' + (c & 7));
  }
}

// The name as checksum lines write it once it must be escaped.
void AppendEscapedName(std::string& out, std::string_view name) {
  for (const char c : name) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
}

}  // namespace

void AppendChecksumLine(std::string& out, const TSHADigest& digest, std::string_view name,
                        const LineStyle& style) {
  const bool escape = !style.zero && name.find_first_of("\\\n\r") != std::string_view::npos;
  if (escape) out += '\\';
  if (style.tag) {
    out += style.type == htSHA1 ? "SHA1 (" : "SHA0 (";
  } else {
    AppendHex(out, digest);
    out += ' ';
    out += style.binary ? '*' : ' ';
  }
  if (escape)
    AppendEscapedName(out, name);
  else
    out += name;
  if (style.tag) {
    out += ") = ";
    AppendHex(out, digest);
  }
  out += style.zero ? '\0' : '\n';
}

std::string StatusName(std::string_view name) {
  if (name.find('\n') == std::string_view::npos) return std::string(name);
  std::string out = "\\";
  AppendEscapedName(out, name);
  return out;
}

std::string AttackReport(std::uint64_t block) {
  return "SHA-1 collision attack detected (block " + std::to_string(block) + ")";
}

std::string QuoteName(std::string_view name) {
  bool plain =
      !name.empty() && name.front() != '#' && name.front() != '~' && name != "{" && name != "}";
  bool hasQuote = false;
  bool hasUnprintable = false;
  // sha1sum writes "NAME" for a name with an apostrophe only when nothing
  // else in it is special to a shell beyond a blank or a colon.
  bool doubleQuotable = true;
  for (std::size_t k = 0; k < name.size();) {
    const std::size_t n = PrintableLength(name.substr(k));
    if (n == 0) {
      hasUnprintable = true;
      plain = false;
      ++k;
      continue;
    }
    if (n == 1) {
      const char c = name[k];
      if (IsShellSpecial(c)) plain = false;
      if (c == '\'') hasQuote = true;
      if (std::string_view("!\"$&()*;<=>?[\\^`{|}").find(c) != std::string_view::npos ||
          ((c == '#' || c == '~') && k != 0))
        doubleQuotable = false;
    }
    k += n;
  }
  if (plain) return std::string(name);
  if (name.empty()) return "''";
  if (hasQuote && !hasUnprintable && doubleQuotable) return '"' + std::string(name) + '"';

  // Single-quoted runs, apostrophes as '\'', unprintable runs as $'...'.
  std::string out;
  bool inQuotes = false;
  bool inEscape = false;
  for (std::size_t k = 0; k < name.size();) {
    const std::size_t n = PrintableLength(name.substr(k));
    if (n == 0) {
      if (!inEscape) {
        out += inQuotes ? "'$'" : (out.empty() ? "''$'" : "$'");
        inQuotes = false;
        inEscape = true;
      }
      AppendByteEscape(out, static_cast<unsigned char>(name[k]));
      ++k;
      continue;
    }
    if (inEscape) {
      out += "''";  // closes $'...' and opens the next quoted run
      inEscape = false;
      inQuotes = true;
    } else if (!inQuotes) {
      out += '\'';
      inQuotes = true;
    }
    if (name[k] == '\'')
      out += "'\\''";
    else
      out.append(name.substr(k, n));
    k += n;
  }
  if (inQuotes || inEscape) out += '\'';
  return out;
}

}  // namespace tsha::cmd
