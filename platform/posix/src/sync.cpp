/*
 * Implements Windows critical sections as pthread mutexes constructed inside the caller's own
 * structure. A section must be initialized before any other call and deleted last, when no thread
 * holds it.
 */
#include <pthread.h>

#include <new>

#include "ks_posix/sync.h"

namespace {

static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::opaque),
              "a critical section holds one mutex");
static_assert(alignof(pthread_mutex_t) <= 8, "the room is aligned for the mutex");

pthread_mutex_t* MutexOf(LPCRITICAL_SECTION section) {
  // The mutex was created by placement new in raw storage, so launder is needed to get a valid
  // pointer to it.
  return std::launder(reinterpret_cast<pthread_mutex_t*>(section->opaque));
}

}  // namespace

KSPOSIX_API void InitializeCriticalSection(LPCRITICAL_SECTION section) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  // Windows lets the owning thread enter again, where a plain mutex could deadlock. Each enter
  // needs its own leave.
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(new (section->opaque) pthread_mutex_t, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

KSPOSIX_API void DeleteCriticalSection(LPCRITICAL_SECTION section) {
  pthread_mutex_destroy(MutexOf(section));
}

KSPOSIX_API void EnterCriticalSection(LPCRITICAL_SECTION section) {
  pthread_mutex_lock(MutexOf(section));
}

KSPOSIX_API BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  return pthread_mutex_trylock(MutexOf(section)) == 0 ? TRUE : FALSE;
}

KSPOSIX_API void LeaveCriticalSection(LPCRITICAL_SECTION section) {
  pthread_mutex_unlock(MutexOf(section));
}
