#include <locale.h>
#include <stdlib.h>

#include "extended.h"
#include "float_parse.h"

namespace tsha::form {

namespace {
_locale_t CLocale() {
  static const _locale_t c = _create_locale(LC_ALL, "C");
  return c;
}
}  // namespace

// The C runtime has no float form: a float's denormals are normal doubles.
bool TextToFloat(const std::string& Text, float& Value) {
  return detail::ParseFloat(Text, Value,
                            [](const char* s, char** e) { return _strtod_l(s, e, CLocale()); });
}
bool TextToFloat(const std::string& Text, double& Value) {
  return detail::ParseFloat(Text, Value,
                            [](const char* s, char** e) { return _strtod_l(s, e, CLocale()); });
}
// MinGW's own conversion: the C runtime's long double is a double. It reads
// a '.' whatever the locale.
bool TextToFloat(const std::string& Text, long double& Value) {
  return detail::ParseFloat(Text, Value,
                            [](const char* s, char** e) { return __mingw_strtold(s, e); });
}

}  // namespace tsha::form
