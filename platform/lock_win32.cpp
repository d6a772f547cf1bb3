// Windows: the library lock is a critical section created on process attach
// and deleted on process detach. A waiter spins a while before it sleeps, since
// a call holds the lock for microseconds and a wake-up costs as much.
#include <windows.h>

#include "platform/library_lock.h"

namespace tessivox {
namespace {

CRITICAL_SECTION libraryLock;
constexpr DWORD SpinsBeforeSleep = 4000;

}  // namespace

void LockLibrary() { EnterCriticalSection(&libraryLock); }
void UnlockLibrary() { LeaveCriticalSection(&libraryLock); }

}  // namespace tessivox

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        InitializeCriticalSectionAndSpinCount(&tessivox::libraryLock, tessivox::SpinsBeforeSleep);
    } else if (reason == DLL_PROCESS_DETACH) {
        DeleteCriticalSection(&tessivox::libraryLock);
    }
    return TRUE;
}
