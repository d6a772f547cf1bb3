#include "stream/output/text_output.h"

#include <optional>
#include <streambuf>

#include "stream/input/stream_error.h"

namespace tessivox::stream {

class TextOutput::Buffer : public std::streambuf {
public:
    explicit Buffer(AtomicOutput& out) : out_(out) { setp(bytes_, bytes_ + sizeof bytes_); }

    // Throws the first error again on every later write, so nothing is written past it.
    void Drain() {
        if (error_) throw *error_;
        const size_t size = static_cast<size_t>(pptr() - pbase());
        setp(bytes_, bytes_ + sizeof bytes_);
        try {
            out_.Write(bytes_, size);
        } catch (const StreamError& e) {
            error_ = e;
            throw;
        }
    }
    void Check() const {
        if (error_) throw *error_;
    }

protected:
    int sync() override {
        Drain();
        return 0;
    }
    int_type overflow(int_type c) override {
        Drain();
        if (c != traits_type::eof()) {
            *pptr() = static_cast<char>(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

private:
    AtomicOutput& out_;
    std::optional<StreamError> error_;
    char bytes_[65536];
};

TextOutput::TextOutput(const std::string& path, const std::vector<std::string>& inputs)
    : out_(path, inputs), buffer_(std::make_unique<Buffer>(out_)), stream_(buffer_.get()) {
    // The ostream rethrows what the buffer throws rather than only setting badbit.
    stream_.exceptions(std::ios::badbit | std::ios::failbit);
}

TextOutput::~TextOutput() = default;

void TextOutput::Seal() {
    buffer_->Check();
    stream_.flush();
    buffer_->Check();
    if (!stream_) out_.Fail("cannot write " + out_.Name(), 0);
    out_.Seal();
}

void TextOutput::Commit() {
    Seal();
    out_.Commit();
}

}  // namespace tessivox::stream
