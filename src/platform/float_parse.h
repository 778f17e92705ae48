// Decimal text to a float, for TextToFloat. Strto(text, &end) is the C
// library's conversion in the "C" locale, which each system provides its own way.
#pragma once

#include <charconv>
#include <cmath>
#include <string>

namespace tsha::form::detail {

template <class T, class Strto>
bool ParseFloat(const std::string& Text, T& Value, Strto strto) {
  const char* first = Text.data();
  const char* last = first + Text.size();
  const auto r = std::from_chars(first, last, Value);
  if (r.ec == std::errc()) return r.ptr == last;
  if (r.ec != std::errc::result_out_of_range) return false;
  // from_chars refuses results that underflow to a denormal; strto* gives them.
  char* end = nullptr;
  const T v = static_cast<T>(strto(Text.c_str(), &end));
  if (end != Text.c_str() + Text.size() || !std::isfinite(v)) return false;
  Value = v;
  return true;
}

}  // namespace tsha::form::detail
