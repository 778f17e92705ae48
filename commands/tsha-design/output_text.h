// Text the verbs print: JSON strings and lists, and lists for people.
#pragma once

#include <string>
#include <vector>

namespace tsha::design {

// A JSON string: quotes, backslashes and control characters escaped.
std::string Json(const std::string& s);
std::string JsonList(const std::vector<std::string>& items);
// "a, b, c", or "(none)".
std::string Join(const std::vector<std::string>& items);

}  // namespace tsha::design
