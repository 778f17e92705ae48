// The ladder of compression paths and the choice among them, made once.
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compress.h"
#include "tsha/sha.h"

namespace tsha {
namespace detail {
namespace {

constexpr std::array kLadder = {
#if defined(TSHA_HAVE_SHANI)
    &kShaniBackend,    &kShaniMsg2Backend,
#endif
#if defined(TSHA_HAVE_AVX512)
    &kAvx512Backend,
#endif
#if defined(TSHA_HAVE_AVX2)
    &kAvx2Backend,
#endif
#if defined(TSHA_HAVE_SSSE3)
    &kSsse3Backend,
#endif
#if defined(TSHA_HAVE_SHAE)
    &kShaeBackend,
#endif
#if defined(TSHA_HAVE_NEON)
    &kNeonBackend,
#endif
    &kPortableBackend,
};

// Adds Name to a comma-separated list unless it is there already.
void AddName(std::string& List, const char* Name) {
  if (List.find(Name) != std::string::npos) return;
  if (!List.empty()) List += ", ";
  List += Name;
}

const Backend* gForced = nullptr;

}  // namespace

const Backend& ChoosePath(const char* Forced) {
  if (Forced == nullptr || *Forced == '\0') {
    for (const Backend* b : kLadder)
      if (b->Available()) return *b;
    return kPortableBackend;
  }
  std::string known;
  std::string runnable;
  for (const Backend* b : kLadder) {
    // Where builds share a name (the SIMD ones, the SHA ones) the first this CPU
    // runs wins.
    if (std::strcmp(b->Name, Forced) == 0 && b->Available()) return *b;
    AddName(known, b->Name);
    if (b->Available()) AddName(runnable, b->Name);
  }
  const std::string what = "TSHA_BACKEND=" + std::string(Forced) + ": ";
  for (const Backend* b : kLadder)
    if (std::strcmp(b->Name, Forced) == 0)
      throw Exception(what + "this CPU cannot run that compression path (it runs: " + runnable +
                      ")");
  throw Exception(what + "unknown compression path (expected one of: " + known + ")");
}

std::span<const Backend* const> Backends() {
  return kLadder;
}

const Backend& ActivePath() {
  if (gForced != nullptr) return *gForced;
  // A failed choice is not cached: every use reports it again.
  static const Backend& chosen = ChoosePath(std::getenv("TSHA_BACKEND"));
  return chosen;
}

void ForcePathForTesting(const Backend* Path) {
  gForced = Path;
}

}  // namespace detail

const char* ActiveBackend() {
  return detail::ActivePath().Name;
}

}  // namespace tsha
