#include "stream/input/block_reader.h"

#include <vector>

namespace tessivox::stream {

// Buffers whose holders have all let go; shared with the holders, which may
// outlive the reader.
struct BlockReader::Pool {
    std::mutex m;
    struct Free {
        void operator()(uint8_t* p) const { ::operator delete[](p, Alignment); }
    };
    std::vector<std::unique_ptr<uint8_t[], Free>> free;

    std::shared_ptr<uint8_t> Take(const std::shared_ptr<Pool>& self) {
        std::unique_ptr<uint8_t[], Free> buffer;
        {
            std::lock_guard<std::mutex> g(m);
            if (!free.empty()) {
                buffer = std::move(free.back());
                free.pop_back();
            }
        }
        if (!buffer) buffer.reset(new (Alignment) uint8_t[Headroom + Payload]);
        return std::shared_ptr<uint8_t>(buffer.release(), [self](uint8_t* p) {
            std::lock_guard<std::mutex> g(self->m);
            self->free.emplace_back(p);
        });
    }
};

BlockReader::BlockReader(Reader read, std::function<void()> interrupt)
    : read_(std::move(read)), interrupt_(std::move(interrupt)), pool_(std::make_shared<Pool>()) {
    thread_ = std::thread([this] { Loop(); });
}

BlockReader::~BlockReader() {
    {
        std::lock_guard<std::mutex> g(m_);
        stop_ = true;
    }
    space_.notify_all();
    if (interrupt_) interrupt_();
    thread_.join();
}

BlockReader::Block BlockReader::Next() {
    std::unique_lock<std::mutex> g(m_);
    ready_.wait(g, [&] { return !queue_.empty() || ended_; });
    if (queue_.empty()) {
        if (error_) std::rethrow_exception(error_);
        return {};
    }
    Block b = std::move(queue_.front());
    queue_.pop_front();
    space_.notify_one();
    return b;
}

void BlockReader::Loop() {
    try {
        for (;;) {
            {
                std::unique_lock<std::mutex> g(m_);
                space_.wait(g, [&] { return stop_ || queue_.size() < Ahead; });
                if (stop_) return;
            }
            std::shared_ptr<uint8_t> buffer = pool_->Take(pool_);
            uint8_t* data = buffer.get() + Headroom;
            size_t got = 0;
            // A whole block unless the stream ends: a pipe gives a few kilobytes a call.
            while (got < Payload) {
                if (stop_) return;
                const size_t n = read_(data + got, Payload - got);
                if (n == 0) break;
                got += n;
            }
            std::lock_guard<std::mutex> g(m_);
            if (got > 0) queue_.push_back(Block{data, got, std::move(buffer)});
            if (got < Payload) {
                ended_ = true;
                ready_.notify_all();
                return;
            }
            ready_.notify_all();
        }
    } catch (...) {
        std::lock_guard<std::mutex> g(m_);
        error_ = std::current_exception();
        ended_ = true;
        ready_.notify_all();
    }
}

}  // namespace tessivox::stream
