// For the platform's registries (classes, type information, the palette,
// loaded packages): one value per program that any thread may reach.
#pragma once

#include <mutex>
#include <utility>

namespace tsha::detail {

// A value behind its mutex: it is reached only through With, under the lock.
template <class T>
class TGuarded {
 public:
  // Calls Access with the value, under the lock; returns what Access returns.
  template <class F>
  decltype(auto) With(F&& Access) {
    const std::lock_guard guard(FLock);
    return std::forward<F>(Access)(FValue);
  }

 private:
  std::mutex FLock;
  T FValue{};
};

}  // namespace tsha::detail
