// Windows: the library lock is a critical section created on process attach
// and deleted on process detach.
#include <windows.h>

#include "platform/library_lock.h"

namespace tessivox {
namespace {

CRITICAL_SECTION libraryLock;

}  // namespace

void LockLibrary() { EnterCriticalSection(&libraryLock); }
void UnlockLibrary() { LeaveCriticalSection(&libraryLock); }

}  // namespace tessivox

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        InitializeCriticalSection(&tessivox::libraryLock);
    } else if (reason == DLL_PROCESS_DETACH) {
        DeleteCriticalSection(&tessivox::libraryLock);
    }
    return TRUE;
}
