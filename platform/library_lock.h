// The library lock: one process-wide mutex that every export holds for the
// whole call. Its platform layer is lock_posix.cpp or lock_win32.cpp.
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
