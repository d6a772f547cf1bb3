#include "stream/output/resampler.h"

#include <soxr.h>

#include <cmath>
#include <string>

#include "stream/input/stream_error.h"

namespace tessivox::stream {

Resampler::Resampler(int channels, double inRate, double outRate)
    : soxr_(nullptr), channels_(channels), ratio_(outRate / inRate) {
    // No dither: the output is a function of the input alone.
    soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    io.flags |= SOXR_NO_DITHER;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    soxr_error_t error = nullptr;
    soxr_ = soxr_create(inRate, outRate, static_cast<unsigned>(channels), &error, &io, &quality, nullptr);
    if (error || !soxr_) {
        throw StreamError(ErrorKind::Output, "cannot resample " + std::to_string(inRate) + " Hz to " +
                                                 std::to_string(outRate) + " Hz: " + (error ? error : "libsoxr"));
    }
}

Resampler::~Resampler() { soxr_delete(static_cast<soxr_t>(soxr_)); }

std::vector<int16_t> Resampler::Run(const int16_t* interleaved, int64_t frames) {
    std::vector<int16_t> out;
    size_t done = 0;
    // With no input left (a flush) libsoxr hands out its tail over several calls.
    for (;;) {
        const size_t room = static_cast<size_t>(std::ceil(static_cast<double>(frames) * ratio_)) + 1024;
        const size_t start = out.size();
        out.resize(start + room * static_cast<size_t>(channels_));
        size_t used = 0, made = 0;
        const soxr_error_t error =
            soxr_process(static_cast<soxr_t>(soxr_), interleaved ? interleaved + done * channels_ : nullptr,
                         interleaved ? static_cast<size_t>(frames) - done : 0, &used, out.data() + start, room, &made);
        if (error) throw StreamError(ErrorKind::Output, std::string("resampling failed: ") + error);
        out.resize(start + made * static_cast<size_t>(channels_));
        done += used;
        if (interleaved ? done >= static_cast<size_t>(frames) && made < room : made == 0) break;
    }
    return out;
}

std::vector<int16_t> Resampler::Process(const int16_t* interleaved, int64_t frames) {
    if (frames <= 0) return {};
    return Run(interleaved, frames);
}

std::vector<int16_t> Resampler::Flush() { return Run(nullptr, 0); }

}  // namespace tessivox::stream
