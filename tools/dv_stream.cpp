#include "dv_stream.h"

#include "format/dif_layout.h"

namespace tool {

int FrameSystem(const uint8_t* frame) {
    using namespace tessivox;
    if (frame[FirstSourcePackHeader] == SourcePackHeader) return (frame[FirstSourcePackPc3] >> 5) & 1;
    return frame[HeaderDsfByte] >> 7;
}

DvReader::DvReader(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {
    if (!file_) error_ = "cannot open " + path;
}

DvReader::~DvReader() {
    if (file_) std::fclose(file_);
}

bool DvReader::Next(std::vector<uint8_t>& frame) {
    if (!file_) return false;
    frame.resize(Frame525Bytes);
    const size_t got = std::fread(frame.data(), 1, Frame525Bytes, file_);
    if (got == 0) return false;
    ++index_;
    if (got < Frame525Bytes) {
        error_ = "frame " + std::to_string(index_) + " is truncated (" + std::to_string(got) + " bytes)";
        return false;
    }
    if (FrameSystem(frame.data()) == 1) {
        frame.resize(Frame625Bytes);
        const size_t rest = std::fread(frame.data() + Frame525Bytes, 1, Frame625Bytes - Frame525Bytes, file_);
        if (rest < Frame625Bytes - Frame525Bytes) {
            error_ = "frame " + std::to_string(index_) + " is truncated (" + std::to_string(Frame525Bytes + rest) +
                     " of " + std::to_string(Frame625Bytes) + " bytes)";
            return false;
        }
    }
    return true;
}

}  // namespace tool
