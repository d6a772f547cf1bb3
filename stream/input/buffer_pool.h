// Page-aligned buffers of one size, used again and again: a buffer goes back
// to the pool when its last holder lets go, which may be after the pool's owner
// is gone. Reused pages cost no fault and no zeroing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace tessivox::stream {

class BufferPool {
public:
    explicit BufferPool(size_t bytes) : shared_(std::make_shared<Shared>(bytes)) {}
    std::shared_ptr<uint8_t> Take() { return shared_->Take(shared_); }
    size_t Bytes() const { return shared_->bytes; }

    static constexpr std::align_val_t Alignment{4096};

private:
    struct Shared {
        explicit Shared(size_t n) : bytes(n) {}
        struct Free {
            void operator()(uint8_t* p) const { ::operator delete[](p, Alignment); }
        };
        const size_t bytes;
        std::mutex m;
        std::vector<std::unique_ptr<uint8_t[], Free>> free;

        std::shared_ptr<uint8_t> Take(const std::shared_ptr<Shared>& self) {
            std::unique_ptr<uint8_t[], Free> buffer;
            {
                std::lock_guard<std::mutex> g(m);
                if (!free.empty()) {
                    buffer = std::move(free.back());
                    free.pop_back();
                }
            }
            if (!buffer) buffer.reset(new (Alignment) uint8_t[bytes]);
            return std::shared_ptr<uint8_t>(buffer.release(), [self](uint8_t* p) {
                std::lock_guard<std::mutex> g(self->m);
                self->free.emplace_back(p);
            });
        }
    };
    std::shared_ptr<Shared> shared_;
};

}  // namespace tessivox::stream
