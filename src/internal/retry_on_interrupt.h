// For the platform layer and the commands alike: a system call that a
// signal interrupted (EINTR) has not failed, it is made again.
#pragma once

#include <cerrno>

namespace tsha {

// Calls Call until it succeeds or fails with anything but EINTR; returns its
// last result (negative on failure, with errno set).
template <class F>
auto RetryOnInterrupt(F&& Call) -> decltype(Call()) {
  decltype(Call()) result;
  do result = Call();
  while (result < 0 && errno == EINTR);
  return result;
}

}  // namespace tsha
