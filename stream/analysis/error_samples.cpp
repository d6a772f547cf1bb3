#include "stream/analysis/error_samples.h"

namespace tessivox::stream {

bool ParseErrorMode(const std::string& name, ErrorMode* mode) {
    for (ErrorMode m : {ErrorMode::Hold, ErrorMode::Zero, ErrorMode::Keep, ErrorMode::Interpolate}) {
        if (name == ErrorModeName(m)) {
            *mode = m;
            return true;
        }
    }
    return false;
}

const char* ErrorModeName(ErrorMode mode) {
    switch (mode) {
        case ErrorMode::Hold:
            return "hold";
        case ErrorMode::Zero:
            return "zero";
        case ErrorMode::Keep:
            return "keep";
        case ErrorMode::Interpolate:
            return "interpolate";
    }
    return "hold";
}

void ApplyErrorMode(ErrorMode mode, int16_t* pcm, int frames, int channels, int16_t code) {
    if (mode == ErrorMode::Keep) return;
    for (int c = 0; c < channels; ++c) {
        int16_t* x = pcm + c;
        auto at = [&](int i) -> int16_t& { return x[i * channels]; };
        int lastGood = -1;
        for (int i = 0; i < frames; ++i) {
            if (at(i) != code) {
                lastGood = i;
                continue;
            }
            if (mode == ErrorMode::Zero) {
                at(i) = 0;
            } else if (mode == ErrorMode::Hold) {
                at(i) = lastGood < 0 ? 0 : at(lastGood);
            } else {
                int next = i;
                while (next < frames && at(next) == code) ++next;
                const int a = lastGood < 0 ? (next < frames ? at(next) : 0) : at(lastGood);
                const int b = next < frames ? at(next) : a;
                const int span = next - lastGood;
                for (int j = i; j < next; ++j) {
                    at(j) = lastGood < 0 || next >= frames ? static_cast<int16_t>(lastGood < 0 ? b : a)
                                                           : static_cast<int16_t>(a + (b - a) * (j - lastGood) / span);
                }
                i = next - 1;
            }
        }
    }
}

}  // namespace tessivox::stream
