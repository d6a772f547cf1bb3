#include "stream/input/hashing_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "stream/input/stream_error.h"

namespace tessivox::stream {

size_t HashingInput::Read(uint8_t* buffer, size_t size) {
    const size_t got = inner_->Read(buffer, size);
    digest_.Add(buffer, got);
    return got;
}

std::string HashingInput::Hex() {
    if (inner_->HasPackets()) {
        const int fd = open(Path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            throw StreamError(ErrorKind::Input, "cannot read " + Path() + " to hash it: " + std::strerror(errno));
        }
        std::vector<uint8_t> block(size_t{1} << 20);
        for (;;) {
            const ssize_t n = read(fd, block.data(), block.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                const int error = errno;
                close(fd);
                throw StreamError(ErrorKind::Input, "cannot read " + Path() + " to hash it: " + std::strerror(error));
            }
            if (n == 0) break;
            digest_.Add(block.data(), static_cast<size_t>(n));
        }
        close(fd);
    }
    return digest_.Hex();
}

}  // namespace tessivox::stream
