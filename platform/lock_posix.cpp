// POSIX has no load notification for shared libraries, so the library lock is
// a statically initialised mutex that exists for the whole life of the process.
#include <pthread.h>

#include "platform/library_lock.h"

namespace tessivox {
namespace {

pthread_mutex_t libraryMutex = PTHREAD_MUTEX_INITIALIZER;

}  // namespace

void LockLibrary() { pthread_mutex_lock(&libraryMutex); }
void UnlockLibrary() { pthread_mutex_unlock(&libraryMutex); }

}  // namespace tessivox
