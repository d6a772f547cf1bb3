// Preloaded into the tool by the fault tests: one of write, pwrite, fsync or
// read fails after N calls. TESSIVOX_FAIL_CALL names the call ("fsync" also
// covers fdatasync, "read" pread), TESSIVOX_FAIL_AFTER how many calls succeed
// first (0), TESSIVOX_FAIL_ERRNO the error (EIO), and TESSIVOX_FAIL_MATCH a part
// of the file's name as /proc/self/fd shows it ("r.json", "pipe:") that a call
// must concern to count. Standard error never fails; the first failed call is
// said there ("io_fault_shim: a call failed"). Calls made inside the C library
// (stdio's own writes) do not pass through here.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

static atomic_long calls;
static atomic_int fired;

static int Fails(const char* call, int fd) {
    const char* which = getenv("TESSIVOX_FAIL_CALL");
    if (!which || strcmp(which, call) != 0 || fd == STDERR_FILENO) return 0;
    const char* match = getenv("TESSIVOX_FAIL_MATCH");
    if (match && *match) {
        char link[64], name[4096];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = readlink(link, name, sizeof name - 1);
        if (n < 0) return 0;
        name[n] = 0;
        if (!strstr(name, match)) return 0;
    }
    const char* after = getenv("TESSIVOX_FAIL_AFTER");
    if (atomic_fetch_add(&calls, 1) < (after ? atol(after) : 0)) return 0;
    // Said once on standard error, so a test knows the fault was met.
    if (!atomic_exchange(&fired, 1)) {
        static const char said[] = "io_fault_shim: a call failed\n";
        ((ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write"))(STDERR_FILENO, said, sizeof said - 1);
    }
    const char* error = getenv("TESSIVOX_FAIL_ERRNO");
    errno = error ? atoi(error) : EIO;
    return 1;
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

EXPORT ssize_t write(int fd, const void* data, size_t size) {
    if (Fails("write", fd)) return -1;
    return NEXT(write)(fd, data, size);
}

EXPORT ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    if (Fails("pwrite", fd)) return -1;
    return NEXT(pwrite)(fd, data, size, offset);
}

EXPORT ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) {
    if (Fails("pwrite", fd)) return -1;
    return NEXT(pwrite64)(fd, data, size, offset);
}

EXPORT int fsync(int fd) {
    if (Fails("fsync", fd)) return -1;
    return NEXT(fsync)(fd);
}

EXPORT int fdatasync(int fd) {
    if (Fails("fsync", fd)) return -1;
    return NEXT(fdatasync)(fd);
}

EXPORT ssize_t read(int fd, void* data, size_t size) {
    if (Fails("read", fd)) return -1;
    return NEXT(read)(fd, data, size);
}

EXPORT ssize_t pread(int fd, void* data, size_t size, off_t offset) {
    if (Fails("read", fd)) return -1;
    return NEXT(pread)(fd, data, size, offset);
}

EXPORT ssize_t pread64(int fd, void* data, size_t size, off_t offset) {
    if (Fails("read", fd)) return -1;
    return NEXT(pread64)(fd, data, size, offset);
}
