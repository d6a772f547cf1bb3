#include "stream/output/text_output.h"

#include <optional>
#include <streambuf>

#include "stream/input/stream_error.h"

namespace tessivox::stream {

class TextOutput::Buffer : public std::streambuf {
public:
    explicit Buffer(AtomicOutput& out) : out_(out) { setp(bytes_, bytes_ + sizeof bytes_); }

    const std::optional<StreamError>& Error() const { return error_; }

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
            return false;
        }
        return true;
    }

    AtomicOutput& out_;
    std::optional<StreamError> error_;
    char bytes_[65536];
};

TextOutput::TextOutput(const std::string& path, const std::vector<std::string>& inputs)
    : out_(path, inputs), buffer_(std::make_unique<Buffer>(out_)), stream_(buffer_.get()) {}

TextOutput::~TextOutput() = default;

void TextOutput::Check() const {
    if (buffer_->Error()) throw *buffer_->Error();
    if (!stream_) out_.Fail("cannot write " + out_.Name(), 0);
}

void TextOutput::Seal() {
    stream_.flush();
    Check();
    out_.Seal();
}

void TextOutput::Commit() {
    Seal();
    out_.Commit();
}

}  // namespace tessivox::stream
