#include "stream/output/text_output.h"

#include <atomic>
#include <optional>
#include <streambuf>

#include "stream/input/stream_error.h"

namespace tessivox::stream {

class TextOutput::Buffer : public std::streambuf {
public:
    explicit Buffer(AtomicOutput& out) : out_(out) { setp(bytes_, bytes_ + sizeof bytes_); }

    // May be asked from another thread than the one writing.
    const StreamError* Error() const { return failed_.load(std::memory_order_acquire) ? &*error_ : nullptr; }

protected:
    int sync() override { return Drain() ? 0 : -1; }
    int_type overflow(int_type c) override {
        if (!Drain()) return traits_type::eof();
        if (c != traits_type::eof()) {
            *pptr() = static_cast<char>(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

private:
    bool Drain() {
        if (error_) return false;
        const size_t size = static_cast<size_t>(pptr() - pbase());
        setp(bytes_, bytes_ + sizeof bytes_);
        try {
            out_.Write(bytes_, size);
        } catch (const StreamError& e) {
            error_ = e;
            failed_.store(true, std::memory_order_release);
            return false;
        }
        return true;
    }

    AtomicOutput& out_;
    std::optional<StreamError> error_;  // set once, before failed_
    std::atomic<bool> failed_{false};
    char bytes_[65536];
};

TextOutput::TextOutput(const std::string& path, const std::vector<std::string>& inputs)
    : out_(path, inputs), buffer_(std::make_unique<Buffer>(out_)), stream_(buffer_.get()) {}

TextOutput::~TextOutput() = default;

void TextOutput::Check() const {
    if (const StreamError* error = buffer_->Error()) throw *error;
}

void TextOutput::Seal() {
    stream_.flush();
    Check();
    if (!stream_) out_.Fail("cannot write " + out_.Name(), 0);
    out_.Seal();
}

void TextOutput::Commit() {
    Seal();
    out_.Commit();
}

}  // namespace tessivox::stream
