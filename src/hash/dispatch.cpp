#include "compress.h"
#include "tsha/sha.h"

namespace tsha {
namespace detail {

const Backend& ActivePath() {
  static const Backend& chosen = kPortableBackend;
  return chosen;
}

}  // namespace detail

const char* ActiveBackend() {
  return detail::ActivePath().Name;
}

}  // namespace tsha
