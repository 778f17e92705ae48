// Threads started while the measuring thread is kept on one core still run on
// any core the process was given: each new thread gets the process's first
// CPU set, not the single core it would inherit from its creator.
#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>

namespace {

cpu_set_t gProcessCpus;
const bool gSaved = sched_getaffinity(0, sizeof gProcessCpus, &gProcessCpus) == 0;

using TCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

}  // namespace

extern "C" int pthread_create(pthread_t* Thread, const pthread_attr_t* Attr, void* (*Start)(void*),
                              void* Arg) {
  static const auto real = reinterpret_cast<TCreate>(dlsym(RTLD_NEXT, "pthread_create"));
  const int result = real(Thread, Attr, Start, Arg);
  if (result == 0 && gSaved) pthread_setaffinity_np(*Thread, sizeof gProcessCpus, &gProcessCpus);
  return result;
}
