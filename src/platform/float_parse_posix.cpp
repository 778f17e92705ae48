/*
 * Plugs the strto*_l function of matching width into ParseFloat for each float type, so that text
 * from_chars reports as out of range is rounded once, straight to the target type, with '.' as the
 * decimal point whatever locale the process has set.
 */
#include <locale.h>
#include <stdlib.h>

#include "extended.h"
#include "float_parse.h"

namespace tsha::form {

namespace {
locale_t CLocale() {
  // Created on first use and never freed, since later conversions keep using it.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}
}  // namespace

bool TextToFloat(const std::string& Text, float& Value) {
  return detail::ParseFloat(Text, Value,
                            [](const char* s, char** e) { return strtof_l(s, e, CLocale()); });
}
bool TextToFloat(const std::string& Text, double& Value) {
  return detail::ParseFloat(Text, Value,
                            [](const char* s, char** e) { return strtod_l(s, e, CLocale()); });
}
bool TextToFloat(const std::string& Text, long double& Value) {
  return detail::ParseFloat(Text, Value,
                            [](const char* s, char** e) { return strtold_l(s, e, CLocale()); });
}

}  // namespace tsha::form
