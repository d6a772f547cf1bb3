// Preloaded into the tool by tessivox_fsync_fault_tests: every fsync fails with
// EIO, as on a disk that loses the data at the last moment.
#include <errno.h>

__attribute__((visibility("default"))) int fsync(int fd) {
    (void)fd;
    errno = EIO;
    return -1;
}
