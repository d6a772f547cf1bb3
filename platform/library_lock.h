// The library lock: one process-wide lock that every export holds for the whole
// call, so that calls run one at a time. lock_posix.cpp serves waiting threads
// in turn; lock_win32.cpp is the critical section of the DLL.
#pragma once

namespace tessivox {

void LockLibrary();
void UnlockLibrary();

class LibraryLockGuard {
public:
    LibraryLockGuard() { LockLibrary(); }
    ~LibraryLockGuard() { UnlockLibrary(); }
    LibraryLockGuard(const LibraryLockGuard&) = delete;
    LibraryLockGuard& operator=(const LibraryLockGuard&) = delete;
};

}  // namespace tessivox
